#include "chip/open_failure.h"

#include "link/conn_interface.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "link/ftd2xx_binding.h"

std::string ChipOpenFailureText(unsigned address, const std::string& reason, LinkFailure kind,
                                bool blankLine) {
    std::string text = FormatText(blankLine ? "Failed to open PV for I2C addr 0x%X\n\n%s%s"
                                            : "Failed to open PV for I2C addr 0x%X\n%s%s",
                                  address, reason.c_str(), TakeAdapterSearchAdvice().c_str());
    // Who does answer, when the configured chip did not: a wrong address or no bus.
    return text + BusAnswerAfterFailure(kind);
}

std::string BusAnswerLine(const std::vector<uint8_t>& answering) {
    if (answering.empty()) {
        return "Nothing answers on this bus: check the wiring and the power.";
    }
    std::string line = "Answering on this bus: ";
    for (size_t i = 0; i < answering.size(); ++i) {
        line += FormatText(i == 0 ? "0x%02X" : ", 0x%02X", answering[i]);
    }
    return line;
}

std::string BusAnswerAfterFailure(LinkFailure kind) {
    // Only a chip that did not acknowledge: a missing adapter or a bad chip ID says enough.
    if (kind != LinkFailure::NoAcknowledge) {
        return {};
    }
    std::vector<uint8_t> answering;
    const int probed = I2cProbeBus(&answering);
    // The probe's own failure is not the chip's: its texts are dropped.
    ClearErrorText();
    TakeAdapterSearchAdvice();
    return probed ? BusAnswerLine(answering) : std::string();
}

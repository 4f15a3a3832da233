#include "shell/bus_answer.h"

#include "link/conn_interface.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "link/ftd2xx_binding.h"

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

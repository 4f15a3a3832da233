// A register dump file of any length and contents, through "Load all reg..." once the file is
// chosen and through the start-up loading of a "pvreg" file, onto a chip object whose
// registers live in memory. The file is read from disk as the program reads it. What must
// hold: a file of any length but 512 bytes writes nothing; a 512-byte file writes the three
// page blocks in table order with register 0xBA as 0 and nothing outside them; a failing block
// stops the write-back; each path says what happened with the program's texts.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fake_chip.h"
#include "fuzz/scratch_file.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "regedit/reg_dump_file.h"
#include "regedit/startup_reg_loader.h"
#include "ui/log_route.h"

namespace {

const std::string& ScratchPath() {
    static const ScratchFile file("pvtool-fuzz-dump");
    return file.path();
}

struct Lines : LogRoute {
    void AddLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

struct Block {
    int start;
    int count;
};
constexpr Block kBlocks[] = {{0x000, 126}, {0x080, 128}, {0x100, 192}};

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// The writes of a good image, up to the failing block (0: none fails).
void CheckWriteBack(const FakeChip& fake, const uint8_t* file, int failingBlock) {
    const int tried = failingBlock == 0 ? 3 : failingBlock;
    const int written = failingBlock == 0 ? 3 : failingBlock - 1;
    Require(fake.accesses().size() == static_cast<size_t>(tried));
    for (int b = 0; b < tried; ++b) {
        const FakeChip::Access& access = fake.accesses()[static_cast<size_t>(b)];
        Require(access.write && access.reg == kBlocks[b].start &&
                access.bytes.size() == static_cast<size_t>(kBlocks[b].count));
    }
    // The written blocks hold the file (0xBA as 0); nothing else reached the registers.
    for (int reg = 0; reg < kRegImageSize; ++reg) {
        bool inWritten = false;
        for (int b = 0; b < written; ++b) {
            inWritten =
                inWritten || (reg >= kBlocks[b].start && reg < kBlocks[b].start + kBlocks[b].count);
        }
        const uint8_t expected = inWritten && reg != kZeroedRegister ? file[reg] : 0;
        Require(fake.registers[static_cast<size_t>(reg)] == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream file(ScratchPath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool good = size == static_cast<size_t>(kRegImageSize);
    // Which block fails comes from the contents: 0 none, 1 to 3 that block.
    const int failingBlock = good ? data[0x7E] % 4 : 0;
    ClearErrorText();

    {  // "Load all reg..."
        FakeChip fake;
        fake.FailAccess(failingBlock);
        Lines log;
        std::vector<std::string> messages;
        LoadDumpFile(fake.chip(), ScratchPath(), &log,
                     [&messages](const std::string& text) { messages.push_back(text); });
        Require(messages.size() == 1);
        if (!good) {
            // Why follows in the log: the file's length.
            Require(fake.accesses().empty() && messages[0] == "Invalid file length." &&
                    log.lines.size() == 1 &&
                    log.lines[0] == FormatText("%s%s: is %lld bytes, not 512", kErrorMark,
                                               ScratchPath().c_str(),
                                               static_cast<long long>(size)));
        } else {
            CheckWriteBack(fake, data, failingBlock);
            if (failingBlock == 0) {
                Require(messages[0] == "Load all reg OK." && log.lines.size() == 1 &&
                        log.lines[0] == "Load all reg OK from " + ScratchPath());
            } else {
                Require(messages[0].rfind("Failed to WriteRegs(0x0", 0) == 0 && log.lines.empty());
            }
        }
        Require(ErrorTextSize() == 0);
    }
    {  // the start-up loading's "pvreg" file
        FakeChip fake;
        fake.FailAccess(failingBlock);
        Lines log;
        LoadRegisterFile(ScratchPath(), fake.chip(), &log);
        Require(log.lines.size() == (good ? 2u : 3u) &&
                log.lines[0] == "    Load regs from " + ScratchPath());
        if (!good) {
            Require(fake.accesses().empty() &&
                    log.lines[1] == std::string(kErrorMark) + "Invalid file length.\n" &&
                    log.lines[2] == FormatText("%s%s: is %lld bytes, not 512", kErrorMark,
                                               ScratchPath().c_str(),
                                               static_cast<long long>(size)));
        } else {
            CheckWriteBack(fake, data, failingBlock);
            Require(log.lines[1] ==
                    (failingBlock == 0
                         ? "Load all reg OK from " + ScratchPath() + " \n"
                         : std::string(kErrorMark) + "Failed to Write reg from file. \n"));
        }
        Require(ErrorTextSize() == 0);
    }
    return 0;
}

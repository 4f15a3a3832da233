#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chip/chip_device.h"
#include "regedit/held_load.h"

class RegMap;

class LogRoute;
class ReviewLog;
class WriteJournal;

// Exit status of pvtool-cli.
enum CliStatus : int {
    kCliOk = 0,
    kCliFailure = 1,  // the adapter, the chip or a file failed; the reason is on stderr
    kCliUsage = 2,    // the command line is not one pvtool-cli takes
};

// pvtool-cli: one command of PVTool's chip access per run, through the same adapter search,
// chip object and register editor rules as the program. Data goes to out, one value per line
// or CSV; failures and usage problems to err.
class CliApp {
public:
    CliApp(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    // args are the arguments after the program name. Returns the exit status.
    int Run(const std::vector<std::string>& allArgs);

    struct Command;

private:
    // The commands, in the order of the overall help.
    static const std::vector<Command>& Commands();

    int Adapters(const std::vector<std::string>& args);
    int Probe(const std::vector<std::string>& args);
    int Id(const std::vector<std::string>& args);
    int Read(const std::vector<std::string>& args);
    int Fields(const std::vector<std::string>& args);
    int Regs(const std::vector<std::string>& args);
    // The chip opened and its register map found and read; kCliOk, or the failure reported.
    // Only in a build that reads maps.
    int OpenChipAndMap(RegMap* map, std::string* path);
    int Write(const std::vector<std::string>& args);
    int Dump(const std::vector<std::string>& args);
    int Load(const std::vector<std::string>& args);
    int LoadReg(const std::vector<std::string>& args);
    int Scan(const std::vector<std::string>& args);
    int Stats(const std::vector<std::string>& args);
    int Compare(const std::vector<std::string>& args);

    // Reads a log for stats or compare: skipped lines said on err, a refusal as a failure.
    bool LoadLog(const std::string& path, ReviewLog* log);
    // Usage problems: the text, a pointer to the help, status 2.
    int BadUsage(const std::string& problem);
    // BadUsage for a REG argument that is not a register address.
    int BadRegister(const std::string& text);
    // A failure's reason on err, status 1.
    int Fail(const std::string& reason);
    // Opens the chip at ADDR as a chip window does; on failure says why and returns false.
    bool OpenChip();
    // One of the register editor's loads of a file, on the chip at ADDR: its log lines go to
    // out, its failure to err.
    int RunEditorLoad(RegisterLoad load, const std::string& path);

    std::ostream& out_;
    std::ostream& err_;
    const Command* command_ = nullptr;
    uint8_t address_ = 0;  // ADDR, the first argument of every command of a chip
    ChipDevice chip_;
};

/*
 * Turns one command line into one action and an exit status. Run takes off a leading reply-wait
 * option, looks the command up in a static table, checks the argument count and the address, and
 * calls the handler through the table's member pointer. Run leaves command_ and address_ behind
 * for BadUsage and OpenChip, so handlers rely on being called through it. Handlers that parse
 * further arguments do so before they open the chip, which keeps bad usage away from the hardware.
 * Results go to out_ and problems to err_, and the helpers that report a problem also return the
 * status for the handler to pass on.
 */
#include "cli/cli_app.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "chip/open_failure.h"
#include "cli/adapter_list.h"
#include "cli/cli_numbers.h"
#include "cli/scan_run.h"
#include "cli/stream_log.h"
#include "files/ini_file.h"
#include "files/replace_file.h"
#include "link/error_text.h"
#include "link/format_text.h"
#include "link/ftd2xx_binding.h"
#include "link/my_ft_spi.h"
#include "regedit/reg_dump_file.h"
#include "regedit/reg_field_bits.h"
#include "regedit/reg_listing.h"
#include "version/pvtool_version.h"
#ifdef PVTOOL_CLI_MAPS
#include "regedit/reg_map_reader.h"
#endif
#include "regedit/reg_section_loader.h"
#include "scan/log_statistics.h"
#include "scan/review_log.h"
#include "scan/scan_csv_log.h"
#include "scan/scan_page_rules.h"

// One row of the command table. The rows are filled in by position, so a change in the order of
// these fields must be made in Commands() as well.
struct CliApp::Command {
    const char* name;
    // This is more than help text: a synopsis that starts with "ADDR" makes Run parse the first
    // argument into address_ and makes CommandHelp explain ADDR. A chip command whose synopsis
    // began otherwise would open the chip with address_ still 0.
    const char* synopsis;  // the arguments
    const char* summary;   // one line for the overall help
    const char* details;   // the rest of the command's help
    // Both limits count the words after the command's name, ADDR included. An option with a
    // separate value counts as two, so "--from 1 --to 2" after a file name makes 5, while
    // "--from=1 --to=2" makes 3.
    size_t minArgs;
    size_t maxArgs;  // SIZE_MAX: no limit
    // The handler gets the arguments without the command's name: args[0] is ADDR or the first
    // file, and args[1] is what follows it.
    int (CliApp::*run)(const std::vector<std::string>& args);
};

namespace {

constexpr const char* kProgram = "pvtool-cli";

// The width of the commands' column in the overall help.
constexpr int kCallWidth = 24;

#ifndef PVTOOL_CLI_MAPS
// Defined only without map support, where Fields and Regs report it in place of their work.
constexpr const char* kNoMaps =
    "Register maps are not available in this build of pvtool-cli (built without Qt)";
#endif

// Ends with its own line end, because both help texts insert it as a whole line and add none after
// it.
constexpr const char* kAddrHelp =
    "ADDR is the chip's I2C slave address byte, hexadecimal as in PVTool.ini (2C, 0x2E).\n";

// A CSV text for stdout, read by other programs: LF alone.
std::string LfLines(const std::string& text) {
    // Each CR is dropped, not just one before an LF: "a\r\nb" becomes "a\nb", and a lone CR inside
    // a line would vanish too.
    std::string lines;
    lines.reserve(text.size());
    for (char c : text) {
        if (c != '\r') {
            lines += c;
        }
    }
    return lines;
}

// Matches the whole argument. The bare word "help" is left out here and taken by Run only in the
// command's place, so it stays usable as a file name or filter.
bool IsHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

// As a chip window shows a path: absolute, without "." or ".." steps.
std::string FullPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // The error_code overload reports failure instead of throwing. The path as typed is then good
    // enough, since the file call that follows gives its own reason.
    if (error) {
        return path;
    }
    // Normalizing works on the text alone, so the file need not exist yet, as with a new dump
    // file, and symbolic links are not resolved.
    return full.lexically_normal().make_preferred().string();
}

// Run sends this text to out_ when help was asked for and to err_ when no command was given.
std::string OverallHelp(const std::vector<CliApp::Command>& commands) {
    std::string text = FormatText(
        "Usage: %s COMMAND [ARGUMENTS]\n"
        "\n"
        "PVTool's chip access from a shell: the same adapter search, chip object, dump files\n"
        "and [LoadReg] sections as PVTool, one command per run.\n"
        "\n"
        "Commands:\n",
        kProgram);
    for (const CliApp::Command& command : commands) {
        const std::string call = FormatText("%s %s", command.name, command.synopsis);
        // A long call gets a line of its own.
        if (call.size() > static_cast<size_t>(kCallWidth)) {
            // The empty string padded to kCallWidth puts the summary under those of the short
            // calls. "read ADDR REG [COUNT]" has 21 characters and shares its line with the
            // summary; "regs ADDR [FILTER] [--csv FILE]" has 31, over the limit of 24, and is
            // followed by a line break.
            text += FormatText("  %s\n  %-*s %s\n", call.c_str(), kCallWidth, "", command.summary);
        } else {
            text += FormatText("  %-*s %s\n", kCallWidth, call.c_str(), command.summary);
        }
    }
    text += FormatText(
        "\n"
        "%s"
        "REG, COUNT and VALUE are hexadecimal too, with or without 0x; the scan's N and MS\n"
        "are decimal.\n"
        "'%s COMMAND --help' describes a command; --version prints the version.\n"
        "\n"
        "Before COMMAND, --reply-wait=rest makes the wait for the adapter's replies pause\n"
        "briefly between looks, to spare the processor (as reply_wait=rest in PVTool.ini);\n"
        "--reply-wait=busy, the default, polls without pause.\n"
        "\n"
        "Exit status: 0 done; 1 the adapter, the chip or a file failed (the reason on stderr);\n"
        "2 bad usage.\n",
        kAddrHelp, kProgram);
    return text;
}

std::string CommandHelp(const CliApp::Command& command) {
    // ADDR is explained to the commands that take one.
    const bool takesAddress = std::strncmp(command.synopsis, "ADDR", 4) == 0;
    // The space before the synopsis is written only when there is one, so "probe" gets no trailing
    // blank. The details end with their own line end, so the extra "\n" leaves an empty line
    // before the ADDR text.
    return FormatText("Usage: %s %s%s%s\n\n%s%s%s", kProgram, command.name,
                      *command.synopsis != '\0' ? " " : "", command.synopsis, command.details,
                      takesAddress ? "\n" : "", takesAddress ? kAddrHelp : "");
}

// The option at args[*i], "--name value" or "--name=value": its name and value, *i on the
// last argument it took. False when the value is missing (the argument is the last).
bool TakeOptionValue(const std::vector<std::string>& args, size_t* i, std::string* name,
                     std::string* value) {
    *name = args[*i];
    // The "=" form is tried first and splits at the first "=", so a value may hold more of them:
    // "--csv=a=b.csv" gives "--csv" and "a=b.csv". "--csv=" succeeds with an empty value, which
    // the caller has to check.
    const size_t eq = name->find('=');
    if (eq != std::string::npos) {
        *value = name->substr(eq + 1);
        // The value has to be copied out before this, as the erase cuts it off the name.
        name->erase(eq);
        return true;
    }
    // The next argument is taken whatever it looks like, even if it starts with "--". Moving *i
    // onto it lets the caller's ++i continue behind the value.
    if (*i + 1 < args.size()) {
        *value = args[++*i];
        return true;
    }
    // The name still holds the argument here. Callers use it to tell an option without a value
    // from a stray word.
    return false;
}

}  // namespace

// The table is built on the first call and never changes afterwards, so the pointer to a row that
// Run keeps in command_ stays valid for the rest of the process.
const std::vector<CliApp::Command>& CliApp::Commands() {
    static const std::vector<Command> commands = {
        {"adapters", "", "the adapters the adapter library lists",
         "One line per device the adapter library lists, tab-separated: index, device type\n"
         "(decimal, as FT_GetDeviceInfo gives it), whether PVTool accepts it, description.\n"
         "PVTool uses the first one marked \"yes\". A device marked \"busy\" could not be opened\n"
         "(another program has it, or it is gone); one marked \"unknown\" opened but gave no\n"
         "description.\n",
         0, 0, &CliApp::Adapters},
        {"probe", "", "the slave addresses that answer on the adapter's I2C bus",
         "Sends an address-only transaction (START, the address byte of a write, STOP) to\n"
         "each 7-bit address from 08 to 77, all in one exchange, and prints the slave address\n"
         "byte of each one that acknowledges, as PVTool.ini names a chip (2C), one per line.\n"
         "No register is read or written.\n",
         0, 0, &CliApp::Probe},
        {"id", "ADDR", "open the chip at ADDR, print its chip ID and port count",
         "Opens and identifies the chip as PVTool does (its low-power mode is switched off)\n"
         "and prints two lines: the chip ID (hexadecimal) and the number of scan ports\n"
         "(decimal).\n",
         1, 1, &CliApp::Id},
        {"read", "ADDR REG [COUNT]", "COUNT registers from REG, one value per line",
         "Reads COUNT registers (default 1) from register REG and prints each value as two\n"
         "hexadecimal digits, one register per line. REG and COUNT are hexadecimal.\n",
         2, 3, &CliApp::Read},
        {"fields", "ADDR REG", "the fields of register REG by name, from the chip's register map",
         "Reads register REG and prints each of its fields as NAME = VALUE, in bit order, as\n"
         "the chip's register map names them (PV9142.svd for a chip with ID 9142: the one in\n"
         "the working folder, where PVTool.ini is, or else the one installed with pvtool-cli).\n"
         "VALUE is the name the map gives the field's value, or else the value in hexadecimal;\n"
         "a register the map gives no fields prints as its NAME = the whole value. A register\n"
         "the map does not name, no map or a map that is refused fail with exit status 1.\n"
         "A pvtool-cli built without Qt reads no maps: there this command fails with exit\n"
         "status 1.\n",
         2, 2, &CliApp::Fields},
        {"regs", "ADDR [FILTER] [--csv FILE]",
         "every register the chip's map names, with its value and fields",
         "Reads every register the chip's register map names (the map found as for fields), or\n"
         "those that FILTER keeps: its text in the register's name or description, its\n"
         "peripheral's name or a field's name or description, letter case ignored. Each run of\n"
         "adjacent registers is read in one transfer. Prints a line per register: its address,\n"
         "NAME = its value in hexadecimal (a register without fields also in decimal, a 16-bit\n"
         "register whole), then its fields as NAME = VALUE (\"ENABLED (1)\", or \"0x1F (31)\").\n"
         "With --csv FILE the registers go to FILE as CSV instead (name,address,value,reset,\n"
         "fields), which is replaced only once all of it is written.\n",
         1, SIZE_MAX, &CliApp::Regs},
        {"write", "ADDR REG VALUE...", "write VALUEs into REG, REG+1, ...; print them read back",
         "Writes each VALUE into the next register from REG on, as the register editor writes a\n"
         "typed cell: the low byte of a 16-bit pair (even register up to 7F) is followed by a\n"
         "write of the pair's high byte with its current value. Each register is read back and\n"
         "the value read is printed, one per line. REG and VALUE are hexadecimal as a register\n"
         "cell takes them (an empty VALUE is 0).\n",
         3, SIZE_MAX, &CliApp::Write},
        {"dump", "ADDR FILE", "save all 512 registers to a dump file",
         "Reads registers 000..1FF and saves them as a 512-byte dump file (.pvreg). The file is\n"
         "replaced only once the whole image is written, so a chip that stops answering leaves\n"
         "an existing file as it was.\n",
         2, 2, &CliApp::Dump},
        {"load", "ADDR FILE", "write a dump file back into the chip",
         "Writes a 512-byte dump file back page by page, as \"Load all reg...\" does: registers\n"
         "000..07D, 080..0FF and 100..1BF, register BA always as 0.\n",
         2, 2, &CliApp::Load},
        {"loadreg", "ADDR INI", "write the [LoadReg] section of an INI file",
         "Writes the registers of the [LoadReg] section of INI in file order, as \"Load reg from\n"
         "ini ...\" does: each key a hexadecimal register address, each value a hexadecimal\n"
         "byte. The first bad line stops the load; what was written before stays.\n",
         2, 2, &CliApp::LoadReg},
        {"scan", "ADDR --seconds N [--period MS] [--csv FILE]",
         "log the scan data of every enabled port as CSV",
         "Starts a scan as the SNR page's Start does (the reference captured, the enabled\n"
         "ports read) and writes the page's CSV log of every enabled port for N seconds\n"
         "(fractions allowed): the header line, then at the end of each period one data line\n"
         "from a scan read made for it (time, button status, SNR, raw count, baseline per\n"
         "port). MS is the period: whole milliseconds from 20 to 60000, or a period as the\n"
         "page's Log period box takes it (\"250 ms\", \"2 sec\", \"1 min\"); default 20 ms.\n"
         "The lines are appended to FILE with CR LF line ends, as the page writes its log, or\n"
         "go to stdout with LF line ends. A FILE that another log holds (a window's, or another\n"
         "pvtool-cli's) gives way to FILE_2, FILE_3, ..., named on stdout; a FILE that is no\n"
         "regular file (a FIFO) is refused. A period whose read fails writes no line, and the\n"
         "run goes on to its end as the page's does; each failure is named on stderr once, and\n"
         "the exit status is then 1.\n",
         1, SIZE_MAX, &CliApp::Scan},
        {"stats", "FILE [--from S] [--to S]",
         "per port of a scan log or chart history: samples, mean, noise, SNR, max delta",
         "Reads a scan CSV log of the SNR page (or of the scan command) or a chart history CSV\n"
         "of \"Save chart...\" and prints, as CSV, a line per port: the samples with a value,\n"
         "their mean SNR, the noise (peak-to-peak of the SNR without touch), the SNR (mean\n"
         "under the touch less the untouched mean, over the noise) and the max delta (the\n"
         "largest SNR): the figures of the review window and its\n"
         "\"Measure...\". A sample is touched while the port's button status is on (in a chart\n"
         "history: while its SNR is at least half its largest); samples within 0.5 s of a\n"
         "touch are in neither window. --from and --to (decimal seconds after the first sample)\n"
         "take the stretch between them. Lines that are no log lines are skipped and said on\n"
         "stderr; a file that is no log fails with exit status 1.\n",
         1, 5, &CliApp::Stats},
        {"compare", "FILE1 FILE2", "per port noise, SNR and max delta of two logs and the change",
         "Reads two logs as stats does and prints, as CSV, a line per port of either: noise,\n"
         "SNR and max delta in FILE1 and in FILE2 and the change from the first to the second\n"
         "(signed; less noise, more SNR and a larger max delta are better), as the review\n"
         "window's comparison table and its \"Save comparison...\" give them.\n",
         2, 2, &CliApp::Compare},
    };
    return commands;
}

int CliApp::Run(const std::vector<std::string>& allArgs) {
    // A copy, because the reply-wait option is erased from it. After that args[0] is the command
    // whether the option was given or not.
    std::vector<std::string> args = allArgs;
    int resting = 0;
    // "--reply-wait=rest" or "--reply-wait rest", before the command.
    const std::string option = "--reply-wait";
    // rfind with position 0 is a test for a prefix. The "=" is part of it, so a longer word such
    // as "--reply-waiting" is not taken for this option and ends up as an unknown command.
    if (!args.empty() && (args[0] == option || args[0].rfind(option + "=", 0) == 0)) {
        std::string value;
        if (args[0] != option) {
            value = args[0].substr(option.size() + 1);
            args.erase(args.begin());
        } else if (args.size() > 1) {
            value = args[1];
            // Removes the option and its separate value together. Removing one alone would leave
            // the value to be read as the command.
            args.erase(args.begin(), args.begin() + 2);
        } else {
            err_ << kProgram << ": " << option << " needs a value\n"
                 << "Try '" << kProgram << " --help'.\n";
            return kCliUsage;
        }
        // An empty value, as from "--reply-wait=", is refused here too.
        if (value != "busy" && value != "rest") {
            err_ << kProgram << ": " << option << " \"" << value << "\" is neither busy nor rest\n"
                 << "Try '" << kProgram << " --help'.\n";
            return kCliUsage;
        }
        resting = value == "rest" ? 1 : 0;
    }
    // Set on every run that gets this far, with 0 for the default, and before a command can reach
    // the adapter.
    CMyFtSpi::SetRestingWait(resting);
    // A call without a command is a usage error: the help goes to err_ with status 2, so a program
    // reading stdout gets no help text as data.
    if (args.empty()) {
        err_ << OverallHelp(Commands());
        return kCliUsage;
    }
    if (IsHelp(args[0]) || args[0] == "help") {
        out_ << OverallHelp(Commands());
        return kCliOk;
    }
    if (args[0] == "--version" || args[0] == "-v") {
        out_ << kProgram << ' ' << PVTOOL_VERSION << '\n';
        return kCliOk;
    }
    // The match is exact and the loop runs to the end, so of two rows with the same name the later
    // one would win. Names in the table must stay unique.
    for (const Command& command : Commands()) {
        if (args[0] == command.name) {
            command_ = &command;
        }
    }
    if (command_ == nullptr) {
        err_ << kProgram << ": unknown command \"" << args[0] << "\"\n"
             << "Try '" << kProgram << " --help'.\n";
        return kCliUsage;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help is looked for before the count and address checks, so "write --help" works although
    // write needs three arguments. It also means that a bare "-h" in any place is never passed on
    // as a filter or file name.
    for (const std::string& arg : rest) {
        if (IsHelp(arg)) {
            out_ << CommandHelp(*command_);
            return kCliOk;
        }
    }
    // The handlers index their required arguments without further checks and rely on this test.
    // The address parse below relies on it as well: each row that starts with ADDR has a minArgs
    // of at least 1, so rest[0] exists.
    if (rest.size() < command_->minArgs) {
        return BadUsage("missing arguments");
    }
    if (rest.size() > command_->maxArgs) {
        return BadUsage("too many arguments");
    }
    // Every command of a chip names it first.
    if (std::strncmp(command_->synopsis, "ADDR", 4) == 0 && !ParseAddressByte(rest[0], &address_)) {
        return BadUsage("ADDR \"" + rest[0] + "\" is not a hexadecimal byte");
    }
    // By now command_ is set, the count is within the row's limits and, for a chip command,
    // address_ holds the parsed byte.
    return (this->*command_->run)(rest);
}

// Reads command_, so it may be called only once Run has found the command; earlier problems in Run
// write their own text.
int CliApp::BadUsage(const std::string& problem) {
    err_ << kProgram << ' ' << command_->name << ": " << problem << "\n"
         << "Usage: " << kProgram << ' ' << command_->name << ' ' << command_->synopsis << "\n"
         << "Try '" << kProgram << ' ' << command_->name << " --help'.\n";
    return kCliUsage;
}

int CliApp::BadRegister(const std::string& text) {
    return BadUsage("REG \"" + text + "\" is not a hexadecimal register address");
}

// Returns the status so that a handler can report and leave in one statement. OpenChip and LoadLog
// ignore it and return false, and their callers then return kCliFailure without a second message.
int CliApp::Fail(const std::string& reason) {
    err_ << WithoutLineEnds(reason) << '\n';
    return kCliFailure;
}

// Uses the address Run parsed. On false the reason is already on err_, so the caller just returns
// the failure status.
bool CliApp::OpenChip() {
    // The chip calls used in these handlers signal failure with 0, the reverse of the exit status,
    // where 0 is success.
    if (chip_.Open(FAMILY_PV914X, address_) == 0) {
        const std::string reason = chip_.GetErrorText();
        Fail(ChipOpenFailureText(address_, reason, chip_.GetErrorKind(), true));
        return false;
    }
    return true;
}

int CliApp::Adapters(const std::vector<std::string>&) {
    std::vector<AdapterInfo> adapters;
    if (!ListAdapters(&adapters)) {
        return Fail(GetErrorText() + TakeAdapterSearchAdvice());
    }
    // Each line has four tab-separated columns in all three cases, with "-" for the type and an
    // empty description where nothing was learned, so a reader can split them all alike.
    for (const AdapterInfo& a : adapters) {
        // Tested first, so a device that did not open is shown as busy whatever its described flag
        // says.
        if (!a.opened) {
            out_ << a.index << "\t-\tbusy\t\n";
        } else if (!a.described) {
            out_ << a.index << "\t-\tunknown\t\n";
        } else {
            out_ << a.index << '\t' << a.type << '\t' << (a.accepted ? "yes" : "no") << '\t'
                 << a.description << '\n';
        }
    }
    return kCliOk;
}

int CliApp::Probe(const std::vector<std::string>&) {
    std::vector<uint8_t> answering;
    if (!I2cProbeBus(&answering)) {
        return Fail(GetErrorText() + TakeAdapterSearchAdvice());
    }
    // With no answer on the bus this prints nothing and the status is still 0: an empty result is
    // not a failure. The bytes printed have the form the chip commands take as ADDR.
    for (uint8_t slave : answering) {
        out_ << FormatText("%02X\n", slave);
    }
    return kCliOk;
}

int CliApp::Id(const std::vector<std::string>&) {
    if (!OpenChip()) {
        return kCliFailure;
    }
    // Both values were set by opening the chip; no separate read is made for them here.
    out_ << FormatText("%04X\n%d\n", chip_.chipId, chip_.portCount);
    return kCliOk;
}

int CliApp::Read(const std::vector<std::string>& args) {
    uint16_t reg = 0;
    // Without COUNT one register is read. That fits at any 16-bit address, so the range check is
    // needed only when COUNT is given.
    uint32_t count = 1;
    if (!ParseRegisterAddress(args[1], &reg)) {
        return BadRegister(args[1]);
    }
    // The count is parsed first, so the range check sees the new value. COUNT is hexadecimal: "10"
    // means 16 registers, which from FFF0 end exactly at FFFF, while "11" would run past it.
    if (args.size() > 2 &&
        (!ParseRegisterCount(args[2], &count) || !FitsRegisterSpace(reg, count))) {
        return BadUsage("COUNT \"" + args[2] + "\" is not a hexadecimal count of registers " +
                        FormatText("from %X up to FFFF", reg));
    }
    if (!OpenChip()) {
        return kCliFailure;
    }
    // The range check bounds count to what fits up to FFFF, at most 65536 from register 0, so the
    // buffer stays small and the cast to int below loses nothing.
    std::vector<uint8_t> values(count);
    // All registers are read before the first is printed, so a failed read leaves no partial list
    // on stdout.
    if (chip_.ReadRegisters(reg, values.data(), static_cast<int>(count)) == 0) {
        return Fail(chip_.GetErrorText());
    }
    for (uint8_t value : values) {
        out_ << FormatText("%02X\n", value);
    }
    return kCliOk;
}

#ifdef PVTOOL_CLI_MAPS
int CliApp::OpenChipAndMap(RegMap* map, std::string* path) {
    // The chip has to be opened first, because the map's file name is formed from its chip ID.
    if (!OpenChip()) {
        return kCliFailure;
    }
    const std::vector<std::string> folders = DefaultMapFolders();
    std::vector<std::string> passedOver;
    *path = FindRegisterMap(chip_.chipId, folders, &passedOver);
    // These notes are written even when a map was found in the end. They go to err_ and do not
    // change the exit status.
    for (const std::string& text : passedOver) {
        err_ << text << '\n';
    }
    // An empty path means that no folder had a usable map. The folders searched are joined with "
    // or ", as in "No register map PV9142.svd in A or B".
    if (path->empty()) {
        std::string where;
        for (const std::string& folder : folders) {
            where += (where.empty() ? "" : " or ") + folder;
        }
        return Fail("No register map " + RegisterMapFileName(chip_.chipId) + " in " + where);
    }
    RegMapError error;
    if (!ReadRegisterMap(*path, map, &error)) {
        return Fail(MapRefusalText(*path, error));
    }
    return kCliOk;
}
#endif

int CliApp::Fields(const std::vector<std::string>& args) {
    uint16_t reg = 0;
    // Checked ahead of the map support, so a bad REG is a usage error in either build. In a build
    // without maps a good one then fails with status 1.
    if (!ParseRegisterAddress(args[1], &reg)) {
        return BadRegister(args[1]);
    }
#ifndef PVTOOL_CLI_MAPS
    return Fail(kNoMaps);
#else
    RegMap map;
    std::string path;
    // A status other than kCliOk has already been reported, so it is passed on without more text.
    if (const int status = OpenChipAndMap(&map, &path); status != kCliOk) {
        return status;
    }
    const RegDef* def = map.Find(reg);
    if (def == nullptr) {
        return Fail(FormatText("Register %X is not in the register map %s", reg, path.c_str()));
    }
    std::vector<uint32_t> value;
    // A list of one register gives one value, so value[0] belongs to def.
    if (ReadRegisterValues(chip_, {def}, &value) == 0) {
        return Fail(chip_.GetErrorText());
    }
    for (const std::string& line : FieldLines(*def, value[0])) {
        out_ << line << '\n';
    }
    return kCliOk;
#endif
}

int CliApp::Regs(const std::vector<std::string>& args) {
    std::string filter;
    std::string csvPath;
    bool haveFilter = false;
    // Starts behind ADDR. TakeOptionValue is not used here because FILTER is a bare word, and that
    // function would take the argument after it as its value.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--csv" || args[i].rfind("--csv=", 0) == 0) {
            // "--csv" takes the next argument, or an empty text when it is the last; substr(6)
            // skips the six characters of "--csv=". Both empty cases are refused below.
            csvPath =
                args[i] == "--csv" ? (i + 1 < args.size() ? args[++i] : "") : args[i].substr(6);
            if (csvPath.empty()) {
                return BadUsage("--csv needs a file name");
            }
        } else if (args[i].rfind("--", 0) == 0 || haveFilter) {
            // Reached by a second bare word or by another argument starting with "--", so a filter
            // cannot start with "--".
            return BadUsage("unknown argument \"" + args[i] + "\"");
        } else {
            filter = args[i];
            haveFilter = true;
        }
    }
#ifndef PVTOOL_CLI_MAPS
    return Fail(kNoMaps);
#else
    RegMap map;
    std::string path;
    if (const int status = OpenChipAndMap(&map, &path); status != kCliOk) {
        return status;
    }
    std::vector<const RegDef*> shown;
    for (const RegDef& reg : map.registers()) {
        if (RegisterMatches(reg, filter)) {
            // The list holds pointers to the map's own entries, so map must stay alive and
            // unchanged until the output is done.
            shown.push_back(&reg);
        }
    }
    std::vector<uint32_t> values;
    // One call for the whole list; values[i] then belongs to shown[i], which both outputs below
    // depend on.
    if (ReadRegisterValues(chip_, shown, &values) == 0) {
        return Fail(chip_.GetErrorText());
    }
    // The registers have been read by now, so a chip that fails leaves an existing CSV file alone.
    if (!csvPath.empty()) {
        const FileWriteStatus status = ReplaceWholeFile(csvPath, RegistersCsv(shown, values));
        return status == FileWriteStatus::Ok
                   ? kCliOk
                   : Fail(std::string(FileWriteStatusText(status)) + ": " + csvPath);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        out_ << RegisterLine(*shown[i], values[i]) << '\n';
    }
    return kCliOk;
#endif
}

int CliApp::Write(const std::vector<std::string>& args) {
    uint16_t reg = 0;
    if (!ParseRegisterAddress(args[1], &reg)) {
        return BadRegister(args[1]);
    }
    std::vector<uint8_t> values;
    // All values are parsed before the chip is opened: a typing error in the third one means that
    // the first two are not written either.
    for (size_t i = 2; i < args.size(); ++i) {
        uint8_t value = 0;
        if (!ParseRegisterValue(args[i], &value)) {
            return BadUsage("VALUE \"" + args[i] + "\" is not a hexadecimal byte");
        }
        values.push_back(value);
    }
    // There is at least one value here, as the command needs three arguments. Two values from
    // register FFFF are refused.
    if (!FitsRegisterSpace(reg, values.size())) {
        return BadUsage("the values run past register FFFF");
    }
    if (!OpenChip()) {
        return kCliFailure;
    }
    // Registers are written in rising order, one at a time. In a 16-bit pair the low byte goes
    // first, and the write of the high byte that accompanies it carries the old value; the next
    // step then puts the new high byte in place.
    for (size_t i = 0; i < values.size(); ++i) {
        const int target = reg + static_cast<int>(i);
        uint8_t readBack = 0;
        // The read back happens only after a successful write. On failure the loop stops, and the
        // registers before this one keep their new values.
        if (chip_.WriteRegister(target, values[i]) == 0 ||
            chip_.ReadRegisters(target, &readBack, 1) == 0) {
            return Fail(chip_.GetErrorText());
        }
        // Flushed per register, so stdout already shows the registers done when a later one fails.
        // A value that reads back differently is printed as read and is not treated as a failure.
        out_ << FormatText("%02X\n", readBack) << std::flush;
    }
    return kCliOk;
}

int CliApp::Dump(const std::vector<std::string>& args) {
    if (!OpenChip()) {
        return kCliFailure;
    }
    // The registers first: the file is touched only with a whole image.
    RegImage image{};
    if (ReadChipImage(chip_, image) == 0) {
        return Fail(chip_.GetErrorText());
    }
    const std::string path = FullPath(args[1]);
    std::string reason;
    // The image is passed as a view with its explicit size, because it is binary and a zero byte
    // must not end it.
    const FileWriteStatus status = ReplaceWholeFile(
        path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), &reason);
    if (status != FileWriteStatus::Ok) {
        return Fail(std::string(FileWriteStatusText(status)) + "\n" + reason);
    }
    // The confirmation names the full path, so a relative FILE can be located whatever the working
    // folder was.
    StreamLog(out_).AddLine("Save all reg OK to " + path);
    return kCliOk;
}

int CliApp::Load(const std::vector<std::string>& args) {
    // A file that does not read is told before the chip is touched.
    const std::string path = FullPath(args[1]);
    RegImage image{};
    std::string reason;
    // This read is only a check and its image is dropped: LoadDumpFile below is given the path,
    // not these bytes.
    const DumpFileStatus status = ReadDumpFile(path, image, &reason);
    if (status != DumpFileStatus::Ok) {
        return Fail(DumpFileStatusText(status) + "\n" + reason);
    }
    return RunEditorLoad(LoadDumpFile, path);
}

int CliApp::LoadReg(const std::vector<std::string>& args) {
    // The INI reader takes a file it cannot read for an empty one. Only a regular file opens:
    // a FIFO would hold the read until a writer came.
    const std::string path = FullPath(args[1]);
    std::string reason;
    // Only tests that the file can be read. Without this an unreadable INI would look like one
    // with no registers to write; the section itself is read by LoadRegSection from the same path.
    if (!IniFile(path.c_str()).CanRead(&reason)) {
        return Fail("Open file failed\n" + reason);
    }
    return RunEditorLoad(LoadRegSection, path);
}

// Shared by Load and LoadReg, which check their file first and differ in the load function they
// pass in.
int CliApp::RunEditorLoad(RegisterLoad load, const std::string& path) {
    if (!OpenChip()) {
        return kCliFailure;
    }
    StreamLog log(out_);
    // The last message is the failure's, when there is one; a success's is in the log already.
    const HeldLoad held = RunHeldLoad(load, chip_, path, &log, nullptr);
    // The list is tested for being empty because back() needs an element. A failed load without a
    // message still ends with the failure status.
    return held.ok ? kCliOk : Fail(held.messages.empty() ? std::string() : held.messages.back());
}

int CliApp::Scan(const std::vector<std::string>& args) {
    ScanRunOptions options;
    // Without --period the first entry of the period choices applies, which the command's help
    // gives as 20 ms.
    options.periodMs = kLogPeriodChoices[0].periodMs;
    bool haveSeconds = false;
    std::string csvPath;
    // TakeOptionValue moves i over a separate value. An option given twice takes the last value.
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name;
        std::string value;
        if (!TakeOptionValue(args, &i, &name, &value)) {
            // The last argument had no value: with "--" in front it is an incomplete option,
            // otherwise a stray word. A stray word with something after it comes back as a name
            // and is refused at the end of the chain.
            return BadUsage(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                     : "unknown argument \"" + name + "\"");
        }
        if (name == "--seconds") {
            // The limit in the message is written out by hand, so it has to be kept in step with
            // kMaxScanSeconds.
            if (!ParseSeconds(value, kMaxScanSeconds, &options.seconds)) {
                return BadUsage("--seconds \"" + value +
                                "\" is not a number of seconds above 0, at most 100000000");
            }
            haveSeconds = true;
        } else if (name == "--period") {
            // A negative result means that the text is no period in the allowed range.
            options.periodMs = ParseLogPeriod(value);
            if (options.periodMs < 0) {
                return BadUsage("--period \"" + value + "\" is not a period from 20 ms to 1 min");
            }
        } else if (name == "--csv") {
            if (value.empty()) {
                return BadUsage("--csv needs a file name");
            }
            csvPath = value;
        } else {
            return BadUsage("unknown argument \"" + name + "\"");
        }
    }
    // The argument count alone does not catch this: "scan 2C" satisfies the row's minimum of 1.
    if (!haveSeconds) {
        return BadUsage("--seconds is missing");
    }

    // A name a window's log (or another pvtool-cli's) holds gives way to a numbered one,
    // which is told, so two logs started in the same second never share a file.
    ScanCsvLog file;
    std::string reason;
    // The log is opened before the chip, so a file that cannot be made is reported without
    // touching the hardware. Without --csv it stays closed, and that is what sends the lines to
    // stdout below.
    if (!csvPath.empty() && !file.OpenUnshared(csvPath, &reason)) {
        return Fail("Failed to create " + csvPath + "\n" + reason);
    }
    // A different path means that another name was chosen, such as log_2.csv for log.csv. Stdout
    // is free for this note, since the CSV lines go to the file.
    if (file.IsOpen() && file.path() != csvPath) {
        out_ << csvPath << " is in use by another log: logging to " << file.path() << '\n';
    }
    if (!OpenChip()) {
        return kCliFailure;
    }
    // Holds a reference to file, so it must not outlive this function; RunScan uses it within the
    // call. Its reason parameter is separate from the variable of the same name outside.
    const ScanLineSink sink = [this, &file](const std::string& line, std::string* reason) {
        if (file.IsOpen()) {
            return file.WriteLine(line, reason);
        }
        // Stdout is read by other programs: LF alone.
        const size_t end = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0
                               ? line.size() - 2
                               : line.size();
        // Only a CR LF at the end is cut: of "1,2\r\n" the first 3 characters are written and an
        // LF follows. A line without it is written whole.
        out_.write(line.data(), static_cast<std::streamsize>(end));
        // The flush lets a reading program see each line when it is made, and brings a write error
        // to light for the test that follows.
        out_ << '\n' << std::flush;
        if (!out_) {
            *reason = "Failed to write the standard output";
            return false;
        }
        return true;
    };
    // Each failure named once, however many periods it costs.
    std::set<std::string> named;
    int64_t failedTicks = 0;
    const ScanTickFailed tickFailed = [this, &named, &failedTicks](const std::string& why) {
        // Counts each failed period, including repeats, because the exit status depends on it; the
        // set below limits only the messages.
        ++failedTicks;
        // insert reports true in second only for a text not seen before. Failures A, A, B print
        // two lines and count as three.
        if (named.insert(why).second) {
            err_ << WithoutLineEnds(why) << '\n';
        }
    };
    // The variable was also passed to OpenUnshared, so it is emptied to keep an earlier text out
    // of a scan failure.
    reason.clear();
    // False here is a failure of the run as a whole. Failed periods do not end it; they arrive
    // through tickFailed.
    if (!RunScan(chip_, options, sink, tickFailed, &reason)) {
        return Fail(reason);
    }
    // A scan that reached its end but lost periods still reports failure, although its other lines
    // were written.
    return failedTicks == 0 ? kCliOk : kCliFailure;
}

bool CliApp::LoadLog(const std::string& path, ReviewLog* log) {
    std::string reason;
    const ReviewLogStatus status = log->Load(path, &reason);
    if (status != ReviewLogStatus::Ok) {
        Fail(ReviewLogRefusal(path, status, reason));
        return false;
    }
    const std::string note = SkippedLinesNote(*log);
    if (!note.empty()) {
        // Skipped lines are only noted, and the log still counts as loaded. The note goes to err_
        // so that stdout holds nothing but CSV.
        err_ << path << ": " << note << '\n';
    }
    return true;
}

int CliApp::Stats(const std::vector<std::string>& args) {
    double from = 0;
    // -1 stands for "no --to given"; the tests below ask for to < 0.
    double to = -1;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string name;
        std::string value;
        if (!TakeOptionValue(args, &i, &name, &value)) {
            return BadUsage(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                     : "unknown argument \"" + name + "\"");
        }
        if (name != "--from" && name != "--to") {
            return BadUsage("unknown argument \"" + name + "\"");
        }
        double seconds = 0;
        // "0" is let through by itself because ParseSeconds takes numbers above 0, and seconds is
        // already 0 for it. This allows "--from 0".
        if (value != "0" && !ParseSeconds(value, kMaxScanSeconds, &seconds)) {
            return BadUsage(name + " \"" + value + "\" is not a number of seconds");
        }
        (name == "--from" ? from : to) = seconds;
    }
    // Equal bounds pass. With --from 5 alone, to is still -1 and the comparison is skipped.
    if (to >= 0 && to < from) {
        return BadUsage("--to lies before --from");
    }
    ReviewLog log;
    if (!LoadLog(args[0], &log)) {
        return kCliFailure;
    }
    // With no bounds, or just --from 0, the whole log is taken. With only --from 5 the stretch
    // runs from 5 to kMaxScanSeconds, which stands in for an open end.
    const LogStretch stretch = to < 0 && from == 0
                                   ? WholeLog(log)
                                   : StretchBetween(log, from, to < 0 ? kMaxScanSeconds : to);
    // For example when --from lies behind the last sample. Stopping here keeps figures from being
    // formed out of no samples.
    if (stretch.count == 0) {
        return Fail(args[0] + ": no sample lies in the stretch");
    }
    out_ << LfLines(LogStatisticsCsv(LogStatistics(log, stretch)));
    return kCliOk;
}

int CliApp::Compare(const std::vector<std::string>& args) {
    ReviewLog first;
    ReviewLog second;
    // The second log is not loaded when the first is refused, so a single reason is reported.
    if (!LoadLog(args[0], &first) || !LoadLog(args[1], &second)) {
        return kCliFailure;
    }
    // Both logs are measured over their whole length. Their order matters, as the change is given
    // from the first to the second, and swapping them would turn its sign.
    const std::vector<PortComparison> table = CompareLogStatistics(
        LogStatistics(first, WholeLog(first)), LogStatistics(second, WholeLog(second)));
    out_ << LfLines(ComparisonCsv(table));
    return kCliOk;
}

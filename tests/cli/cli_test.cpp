// pvtool-cli, the real binary, on the simulated bench: what each command prints and its exit
// status, every failure's text on stderr, and what reached the chips, seen behind the bus
// through a replay of the run's trace.

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>

#include "scan/log_statistics.h"
#include "scan/review_log.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_csv_log.h"
#include "tests/cli/cli_bench.h"
#include "tests/link/adapter_advice.h"

namespace {

using namespace clitest;

const char* const kCommands[] = {"adapters", "probe", "id",      "read", "fields", "write",
                                 "dump",     "load",  "loadreg", "scan", "stats",  "compare"};

// --- help and usage --------------------------------------------------------------------------

TEST_F(CliBench, HelpListsEveryCommand) {
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: pvtool-cli COMMAND [ARGUMENTS]\n", 0), 0u) << help.out;
    for (const char* command : kCommands) {
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        const CliResult own = Run({command, "--help"});
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_EQ(own.out.rfind(std::string("Usage: pvtool-cli ") + command, 0), 0u) << own.out;
        EXPECT_EQ(own.err, "");
    }
    EXPECT_EQ(Trace(), "") << "help opens no adapter";
}

TEST_F(CliBench, VersionIsPrintedWithoutAnAdapter) {
    for (const char* flag : {"--version", "-v"}) {
        const CliResult version = Run({flag});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(std::regex_match(
            version.out, std::regex("pvtool-cli [0-9]+\\.[0-9]+\\.[0-9]+( \\(git [^)]+\\))?\n")))
            << version.out;
    }
    EXPECT_EQ(Trace(), "") << "the version opens no adapter";
}

TEST_F(CliBench, NoCommandShowsTheHelpOnStderr) {
    const CliResult none = Run({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, Run({"--help"}).out);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* problem;  // the first line on stderr
};

class CliUsage : public CliBench, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliUsage, IsRefusedBeforeTheAdapterIsOpened) {
    const UsageCase& c = GetParam();
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.problem) << r.err;
    if (c.args[0] != std::string("frobnicate")) {
        EXPECT_NE(r.err.find("\nTry 'pvtool-cli " + c.args[0] + " --help'.\n"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(Trace(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"UnknownCommand", {"frobnicate"}, "pvtool-cli: unknown command \"frobnicate\""},
        UsageCase{"MissingAddress", {"id"}, "pvtool-cli id: missing arguments"},
        UsageCase{"ExtraArgument", {"id", "2C", "2E"}, "pvtool-cli id: too many arguments"},
        // above a byte
        UsageCase{"AddressAboveAByte",
                  {"id", "12C"},
                  "pvtool-cli id: ADDR \"12C\" is not a hexadecimal byte"},
        // a trailing character the conversion does not take, as in a register cell
        UsageCase{"RegisterNotHex",
                  {"read", "2C", "1G"},
                  "pvtool-cli read: REG \"1G\" is not a hexadecimal register address"},
        UsageCase{"RegisterAbove16Bits",
                  {"read", "2C", "10000"},
                  "pvtool-cli read: REG \"10000\" is not a hexadecimal register address"},
        UsageCase{"CountZero",
                  {"read", "2C", "0", "0"},
                  "pvtool-cli read: COUNT \"0\" is not a hexadecimal count of registers from 0 "
                  "up to FFFF"},
        UsageCase{"CountPastTheLastRegister",
                  {"read", "2C", "FFFF", "2"},
                  "pvtool-cli read: COUNT \"2\" is not a hexadecimal count of registers from "
                  "FFFF up to FFFF"},
        // counts whose sum with REG wraps in 32 bits, and one past 32 bits (converted to
        // FFFFFFFF), are counted in full
        UsageCase{"CountWrappingTo32Bits",
                  {"read", "2C", "1", "FFFFFFFF"},
                  "pvtool-cli read: COUNT \"FFFFFFFF\" is not a hexadecimal count of registers "
                  "from 1 up to FFFF"},
        UsageCase{"CountWrappingPastTheFirstPage",
                  {"read", "2C", "100", "FFFFFF00"},
                  "pvtool-cli read: COUNT \"FFFFFF00\" is not a hexadecimal count of registers "
                  "from 100 up to FFFF"},
        UsageCase{"CountPast32Bits",
                  {"read", "2C", "10", "100000000"},
                  "pvtool-cli read: COUNT \"100000000\" is not a hexadecimal count of registers "
                  "from 10 up to FFFF"},
        // a cell refuses 100 and 1G alike
        UsageCase{"ValueAboveAByte",
                  {"write", "2C", "9A", "12", "100"},
                  "pvtool-cli write: VALUE \"100\" is not a hexadecimal byte"},
        UsageCase{"ValueNegative",
                  {"write", "2C", "9A", "-1"},
                  "pvtool-cli write: VALUE \"-1\" is not a hexadecimal byte"},
        UsageCase{
            "WriteWithoutValues", {"write", "2C", "9A"}, "pvtool-cli write: missing arguments"},
        UsageCase{"ValuesPastTheLastRegister",
                  {"write", "2C", "FFFF", "1", "2"},
                  "pvtool-cli write: the values run past register FFFF"},
        UsageCase{"DumpWithoutFile", {"dump", "2C"}, "pvtool-cli dump: missing arguments"},
        UsageCase{"ScanWithoutSeconds",
                  {"scan", "2C", "--period", "100"},
                  "pvtool-cli scan: --seconds is missing"},
        UsageCase{"ScanForNoTime",
                  {"scan", "2C", "--seconds", "0"},
                  "pvtool-cli scan: --seconds \"0\" is not a number of seconds above 0, at most "
                  "100000000"},
        UsageCase{"ScanSecondsNotANumber",
                  {"scan", "2C", "--seconds=1s"},
                  "pvtool-cli scan: --seconds \"1s\" is not a number of seconds above 0, at most "
                  "100000000"},
        // the page's bounds: 20 ms to 1 min
        UsageCase{"ScanPeriodTooShort",
                  {"scan", "2C", "--seconds", "1", "--period", "19"},
                  "pvtool-cli scan: --period \"19\" is not a period from 20 ms to 1 min"},
        UsageCase{"ScanPeriodTooLong",
                  {"scan", "2C", "--seconds", "1", "--period=61 sec"},
                  "pvtool-cli scan: --period \"61 sec\" is not a period from 20 ms to 1 min"},
        UsageCase{"ScanOptionWithoutValue",
                  {"scan", "2C", "--seconds", "1", "--csv"},
                  "pvtool-cli scan: --csv needs a value"},
        UsageCase{"ScanUnknownOption",
                  {"scan", "2C", "--seconds", "1", "--ports", "3"},
                  "pvtool-cli scan: unknown argument \"--ports\""},
        UsageCase{"StatsWithoutFile", {"stats"}, "pvtool-cli stats: missing arguments"},
        UsageCase{"StatsFromNotSeconds",
                  {"stats", "a.csv", "--from", "1s"},
                  "pvtool-cli stats: --from \"1s\" is not a number of seconds"},
        UsageCase{"StatsToBeforeFrom",
                  {"stats", "a.csv", "--from=2", "--to=1"},
                  "pvtool-cli stats: --to lies before --from"},
        UsageCase{"StatsUnknownOption",
                  {"stats", "a.csv", "--port", "3"},
                  "pvtool-cli stats: unknown argument \"--port\""},
        UsageCase{"CompareOneFile", {"compare", "a.csv"}, "pvtool-cli compare: missing arguments"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// --- adapters and id -------------------------------------------------------------------------

TEST_F(CliBench, AdaptersListsWhatTheLibraryListsAndWhichPVToolTakes) {
    const CliResult listed = Run({"adapters"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "0\t6\tyes\tFT2232H MiniModule A\n1\t6\tno\tFT2232H MiniModule B\n");
    EXPECT_EQ(listed.err, "");

    UseBench(
        "[Adapter0]\ndescription = Dual RS232-HS A\ntype = 8\n"
        "[Adapter1]\ndescription = Tessel Debug Kit A\nbusy = 1\n"
        "[Adapter2]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n");
    const CliResult other = Run({"adapters"});
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.out,
              "0\t8\tno\tDual RS232-HS A\n1\t-\tbusy\t\n2\t8\tyes\tUSB -> SPI Tessel Writer A\n");
    // each device opened to be described, and closed again
    EXPECT_EQ(Trace(), "open 0 Dual RS232-HS A\nclose\nopen 2 USB -> SPI Tessel Writer A\nclose\n");
}

TEST_F(CliBench, ProbePrintsTheAnsweringSlaveBytesAndTouchesNoRegister) {
    const std::vector<uint8_t> a = ChipImage(kChipA);
    const std::vector<uint8_t> b = ChipImage(kChipB);
    const CliResult r = Run({"probe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2C\n2E\n");
    EXPECT_EQ(r.err, "");
    // one stream of 112 address-only transactions, after the adapter's set-up
    ReplayLastRun();
    EXPECT_EQ(ChipImage(kChipA), a);
    EXPECT_EQ(ChipImage(kChipB), b);

    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x10\n[Chip1]\nadapter = 0\naddress = 0xEE\n"
        "[Chip2]\nadapter = 0\naddress = 0xF0\n[Chip3]\nadapter = 0\naddress = 0x50\n"
        "[Faults]\n0x50.nack_address = 1\n");
    // 0x10 and 0xEE are 7-bit 08 and 77, the ends of the range; 0xF0 (78) lies past it
    EXPECT_EQ(Run({"probe"}).out, "10\nEE\n");
}

TEST_F(CliBench, ProbeWithoutAnAdapterSaysWhy) {
    UseBench("");
    const CliResult r = Run({"probe"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // the link's text, then the adapter search's advice
    EXPECT_EQ(r.err.rfind("ERROR: No USB to SPI/I2C device(s) found\n", 0), 0u) << r.err;
    EXPECT_EQ(Run({"probe", "2C"}).status, 2);
}

TEST_F(CliBench, IdPrintsChipIdAndPortCount) {
    const CliResult a = Run({"id", "2C"});
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.out, "9142\n21\n");
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(Trace().rfind("open 0 FT2232H MiniModule A\n", 0), 0u) << "the adapter PVTool takes";
    const CliResult b = Run({"id", "0x2E"});
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, "9146\n21\n");
    // the chip window's open: sleep mode off
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0xA0, kChipB) & 0x08, 0);
    EXPECT_EQ(ChipRegister(0xA0, kChipA) & 0x08, 0x08) << "the other chip untouched";
}

// The same bench behind libftdi1's functions, as on a Linux machine with only libftdi1.
TEST_F(CliBench, RunsThroughLibFtdi1AsPVToolDoes) {
    libraryPath_ = PVSIM_LIBFTDI1_DIR;
    extraEnv_["PVTOOL_ADAPTER_LIBRARY"] = "libftdi1";
    const CliResult r = Run({"id", "2C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "9142\n21\n");
    EXPECT_EQ(Run({"adapters"}).out,
              "0\t6\tyes\tFT2232H MiniModule A\n1\t6\tno\tFT2232H MiniModule B\n");
}

// --- failures --------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    const char* bench;  // nullptr: the default one
    std::vector<std::string> args;
    const char* err;  // the whole of stderr; with files, "@" stands for the test's folder
};

class CliFailure : public CliBench, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliFailure, SaysWhyOnStderrAndExits1) {
    const FailureCase& c = GetParam();
    if (c.bench != nullptr) {
        UseBench(c.bench);
    }
    WriteFile(Path("short.pvreg"), std::string(256, '\x11'));
    WriteFile(Path("nosection.ini"), "[Other]\n9A=1\n");
    WriteFile(Path("badvalue.ini"), "[LoadReg]\n9B=7\n9A=1FF\n");
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    WriteFile(Path("sparse.ini"), "[LoadReg]\n9A=1\n");
    fs::resize_file(Path("sparse.ini"), uint64_t{1} << 40);  // a terabyte on no disk
    const CliResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    std::string err = c.err;
    for (size_t at = err.find("@/"); at != std::string::npos; at = err.find("@/", at)) {
        err.replace(at, 2, Path("").string());
        at += Path("").string().size();
    }
    // "%" stands for the advice after a search that found the library but no device.
    if (const size_t at = err.find('%'); at != std::string::npos) {
        err.replace(
            at, 1,
            advice::ListsNothing(advice::LoadedPathOf(reinterpret_cast<void*>(&pvsim_configure))));
    }
    EXPECT_EQ(r.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    ::testing::Values(
        FailureCase{"NoDevice",
                    "",
                    {"id", "2C"},
                    "Failed to open PV for I2C addr 0x2C\n\n"
                    "ERROR: No USB to SPI/I2C device(s) found\n%"},
        FailureCase{
            "NoDeviceToList", "", {"adapters"}, "ERROR: No USB to SPI/I2C device(s) found\n%"},
        FailureCase{"NoAcceptedAdapter",
                    "[Adapter0]\ndescription = FT2232H MiniModule B\n",
                    {"read", "2C", "0"},
                    "Failed to open PV for I2C addr 0x2C\n\n"
                    "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n"
                    "No adapter found: is it plugged in?\n"},
        // nothing at 0x30 acknowledges its address: the message says who does, as PVTool's
        FailureCase{"NoAcknowledge",
                    nullptr,
                    {"id", "30"},
                    "Failed to open PV for I2C addr 0x30\n\n"
                    "No ACK!\nSetAdr() failed !\n"
                    "Switch to h/w mode failed, check bus connection, I2C addr.\n"
                    "Answering on this bus: 0x2C, 0x2E\n"},
        FailureCase{"BadChipId",
                    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
                    "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9350\n",
                    {"id", "2C"},
                    "Failed to open PV for I2C addr 0x2C\n\n"
                    "Bad chip ID. 0x9350 read, but 0x914X expected.\n"},
        FailureCase{"ShortDumpFile",
                    nullptr,
                    {"load", "2C", "short.pvreg"},
                    "Invalid file length.\n@/short.pvreg: is 256 bytes, not 512\n"},
        FailureCase{"MissingDumpFile",
                    nullptr,
                    {"load", "2C", "none.pvreg"},
                    "Open file failed\n@/none.pvreg: No such file or directory\n"},
        FailureCase{"DumpIntoAMissingFolder",
                    nullptr,
                    {"dump", "2C", "no/such/folder/x.pvreg"},
                    "Create file failed\n@/no/such/folder/x.pvreg: No such file or directory\n"},
        FailureCase{"MissingIniFile",
                    nullptr,
                    {"loadreg", "2C", "none.ini"},
                    "Open file failed\n@/none.ini: No such file or directory\n"},
        // Opened for reading, a FIFO would wait for a writer that never comes.
        FailureCase{"IniThatIsAFifo",
                    nullptr,
                    {"loadreg", "2C", "fifo"},
                    "Open file failed\n@/fifo: is a FIFO\n"},
        FailureCase{"IniThatIsAFolder",
                    nullptr,
                    {"loadreg", "2C", "folder"},
                    "Open file failed\n@/folder: is a folder\n"},
        // Refused for its length before a byte is read: no time, no memory, no abort.
        FailureCase{"IniOfATerabyte",
                    nullptr,
                    {"loadreg", "2C", "sparse.ini"},
                    "Open file failed\n@/sparse.ini: is 1099511627776 bytes, more than the limit "
                    "of 67108864\n"},
        FailureCase{"DumpThatIsAFifo",
                    nullptr,
                    {"load", "2C", "fifo"},
                    "Open file failed\n@/fifo: is a FIFO\n"},
        FailureCase{"IniWithoutLoadReg",
                    nullptr,
                    {"loadreg", "2C", "nosection.ini"},
                    "[LoadReg] is not found in INI.\n"},
        FailureCase{"IniWithABadValue",
                    nullptr,
                    {"loadreg", "2C", "badvalue.ini"},
                    "Bad value for register 9A in [LoadReg] of INI file.\n"},
        FailureCase{"ScanLogThatCannotBeCreated",
                    nullptr,
                    {"scan", "2C", "--seconds", "0.02", "--csv", "no/such/folder/x.csv"},
                    "Failed to create no/such/folder/x.csv\nno/such/folder/x.csv: No such file or "
                    "directory\n"},
        // A FIFO would hold the open until a reader came.
        FailureCase{"ScanLogThatIsAFifo",
                    nullptr,
                    {"scan", "2C", "--seconds", "0.02", "--csv", "fifo"},
                    "Failed to create fifo\nfifo: is a FIFO\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// A file the chip cannot be loaded from is refused before the adapter is opened.
TEST_F(CliBench, ABadDumpFileTouchesNoChip) {
    WriteFile(Path("long.pvreg"), std::string(513, '\x11'));
    EXPECT_EQ(Run({"load", "2C", "long.pvreg"}).status, 1);
    EXPECT_EQ(Trace(), "");
}

// A chip that stops answering in the middle of a read.
TEST_F(CliBench, AChipFailingMidReadPrintsNothingAndTheTransportsText) {
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\n"
        "[Faults]\n0x2C.nack_after = 60\n");
    const CliResult r = Run({"read", "2C", "0", "200"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Failed to ReadRegs(0x0000) for 256 byte(s) length"), std::string::npos)
        << r.err;
}

TEST_F(CliBench, AChipFailingMidDumpLeavesTheOldFileAsItWas) {
    // The open and the first 256-byte read go through (75 bytes the chip acknowledges), the
    // second read does not.
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\n"
        "[Faults]\n0x2C.nack_after = 75\n");
    const std::string old(512, '\x5A');
    WriteFile(Path("keep.pvreg"), old);
    const CliResult r = Run({"dump", "2C", "keep.pvreg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Failed to ReadRegs(0x0100) for 256 byte(s) length"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(Path("keep.pvreg")), old);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) {
        ++files;
    }
    EXPECT_EQ(files, 5) << "keep.pvreg, bench.ini, trace, stdout, stderr: nothing of its own";
}

// --- read and write --------------------------------------------------------------------------

TEST_F(CliBench, ReadPrintsOneValuePerLine) {
    const CliResult id = Run({"read", "2C", "FD", "2"});
    EXPECT_EQ(id.status, 0);
    EXPECT_EQ(id.out, "91\n42\n");
    // the power-up Button Scan Enable of the default bench: ports 19 and 20 not scanned
    EXPECT_EQ(Run({"read", "0x2C", "0x9D", "3"}).out, "FF\nFF\n07\n");
    EXPECT_EQ(Run({"read", "2E", "9D", "3"}).out, "FF\nF3\n1F\n");
    // a count in hexadecimal, as every number: 0x10 registers
    const CliResult sixteen = Run({"read", "2C", "100", "10"});
    EXPECT_EQ(std::count(sixteen.out.begin(), sixteen.out.end(), '\n'), 16);
}

// The resting reply wait reads the same and sends the same streams; only the waiting differs.
// Registers that stay put: the scan results move with the time each run takes.
TEST_F(CliBench, ReplyWaitOptionChangesNothingButTheWait) {
    const CliResult busy = Run({"read", "2C", "B0", "2A"});
    ASSERT_EQ(busy.status, 0) << busy.err;
    const std::string busyTrace = Trace();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--reply-wait=rest", "read", "2C", "B0", "2A"},
          std::vector<std::string>{"--reply-wait", "rest", "read", "2C", "B0", "2A"},
          std::vector<std::string>{"--reply-wait=busy", "read", "2C", "B0", "2A"}}) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0] << ' ' << r.err;
        EXPECT_EQ(r.out, busy.out) << args[0];
        EXPECT_EQ(Trace(), busyTrace) << args[0];
    }
    struct Bad {
        std::vector<std::string> args;
        const char* problem;
    };
    for (const Bad& bad : {Bad{{"--reply-wait=sleep", "id", "2C"},
                               "pvtool-cli: --reply-wait \"sleep\" is neither busy nor rest"},
                           Bad{{"--reply-wait"}, "pvtool-cli: --reply-wait needs a value"}}) {
        const CliResult r = Run(bad.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string(bad.problem) + "\nTry 'pvtool-cli --help'.\n");
        EXPECT_EQ(Trace(), "");
    }
}

TEST_F(CliBench, WriteTakesThePairRuleAndPrintsWhatReadsBack) {
    // 0x54 is the low byte of port 0's Delta, in the pair area: the chip takes it only with a
    // write of 0x55 after it.
    const CliResult r = Run({"write", "2C", "54", "AB", "", "0x1f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "AB\n00\n1F\n");
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0x54), 0xAB);
    EXPECT_EQ(ChipRegister(0x55), 0x00);
    EXPECT_EQ(ChipRegister(0x56), 0x1F) << "taken through the pair rule too";

    // a register the bus cannot write reads back as it was
    EXPECT_EQ(Run({"write", "2C", "FD", "00"}).out, "91\n");
}

// --- dump, load, loadreg ---------------------------------------------------------------------

// Chip 0x2C's registers go through a dump file into chip 0x2E, a chip of another model.
TEST_F(CliBench, DumpLoadsBackIntoAnotherChip) {
    const CliResult dumped = Run({"dump", "2C", "a.pvreg"});
    EXPECT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.out, "Save all reg OK to " + Path("a.pvreg").string() + "\n");
    const std::string file = ReadFile(Path("a.pvreg"));
    ASSERT_EQ(file.size(), 512u);
    const std::vector<uint8_t> image(file.begin(), file.end());
    // what the chip held, apart from the scan results, which move
    ReplayLastRun();
    const std::vector<uint8_t> a = ChipImage(kChipA);
    for (int reg = 0x54; reg < 512; ++reg) {
        if (!ReadOnlyFromTheBus(reg)) {
            EXPECT_EQ(image[reg], a[reg]) << std::hex << reg;
        }
    }
    EXPECT_EQ(image[0xFD], 0x91);
    EXPECT_EQ(image[0xFE], 0x42);

    const std::vector<uint8_t> before = ChipImage(kChipB);
    // the two chips differ where it shows: Delta and Button Scan Enable
    ASSERT_NE(before[0x9E], image[0x9E]);
    ASSERT_NE(std::vector<uint8_t>(before.begin() + 0x54, before.begin() + 0x7E),
              std::vector<uint8_t>(image.begin() + 0x54, image.begin() + 0x7E));
    const CliResult loaded = Run({"load", "2E", "a.pvreg"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "Load all reg OK from " + Path("a.pvreg").string() + "\n");
    ReplayLastRun();
    const std::vector<uint8_t> after = ChipImage(kChipB);
    for (int reg = 0; reg < 512; ++reg) {
        const bool inPage = reg <= 0x7D || (reg >= 0x80 && reg <= 0x1BF);
        if (!inPage || ReadOnlyFromTheBus(reg)) {
            EXPECT_EQ(after[reg], before[reg]) << "not written: " << std::hex << reg;
        } else if (reg == 0xBA) {
            EXPECT_EQ(after[reg], 0x00);
        } else {
            EXPECT_EQ(after[reg], image[reg]) << std::hex << reg;
        }
    }
}

TEST_F(CliBench, DumpReplacesAFileAndKeepsItsPermissions) {
    WriteFile(Path("old.pvreg"), "old");
    fs::permissions(Path("old.pvreg"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Run({"dump", "2C", "old.pvreg"}).status, 0);
    EXPECT_EQ(ReadFile(Path("old.pvreg")).size(), 512u);
    EXPECT_EQ(fs::status(Path("old.pvreg")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The dump goes where the name leads, or nowhere: a read-only file and what is no regular file
// are refused as they are, a link is written through, and no file is left beside the target.
TEST_F(CliBench, DumpRefusesAReadOnlyFileAndWritesThroughALink) {
    WriteFile(Path("locked.pvreg"), "old");
    fs::permissions(Path("locked.pvreg"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(Path("real"));
    WriteFile(Path("real/kept.pvreg"), "old");
    fs::create_symlink("real/kept.pvreg", Path("link.pvreg"));
    ASSERT_EQ(::mkfifo(Path("fifo.pvreg").c_str(), 0600), 0);

    const CliResult locked = Run({"dump", "2C", "locked.pvreg"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err,
              "Create file failed\n" + Path("locked.pvreg").string() + ": is read-only\n");
    EXPECT_EQ(ReadFile(Path("locked.pvreg")), "old");
    // Opened for writing, a FIFO would wait for a reader.
    const CliResult fifo = Run({"dump", "2C", "fifo.pvreg"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "Create file failed\n" + Path("fifo.pvreg").string() + ": is a FIFO\n");
    EXPECT_EQ(fs::status(Path("fifo.pvreg")).type(), fs::file_type::fifo);

    const CliResult linked = Run({"dump", "2C", "link.pvreg"});
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(Path("link.pvreg")));
    EXPECT_EQ(ReadFile(Path("real/kept.pvreg")).size(), 512u);
    for (const fs::path& folder : {dir_, dir_ / "real"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            EXPECT_EQ(name.find("pvtool-new"), std::string::npos) << name;
        }
    }
}

TEST_F(CliBench, LoadRegWritesTheSectionAndLogsEachWrite) {
    WriteFile(Path("regs.ini"), "; bench set-up\n[loadreg]\n89=12\n0x93=D5\nA7 = 60\n54=5\n");
    const CliResult r = Run({"loadreg", "2C", "regs.ini"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Start loading reg from " + Path("regs.ini").string() +
                         ":\n"
                         "    0x89 <-- 0x12\n    0x93 <-- 0xD5\n    0xA7 <-- 0x60\n"
                         "    0x54 <-- 0x05\n");
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0x89), 0x12);
    EXPECT_EQ(ChipRegister(0x93), 0xD5);
    EXPECT_EQ(ChipRegister(0xA7), 0x60);
    EXPECT_EQ(ChipRegister(0x54), 0x05) << "the pair rule let the chip take it";
}

// A bad line stops the load: what came before it stays written.
TEST_F(CliBench, LoadRegStopsAtTheFirstBadLine) {
    WriteFile(Path("regs.ini"), "[LoadReg]\n9B=7\n9G=5\n9C=8\n");
    const CliResult r = Run({"loadreg", "2C", "regs.ini"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Bad register \"9G\" in [LoadReg] of INI file.\n");
    EXPECT_EQ(r.out,
              "Start loading reg from " + Path("regs.ini").string() + ":\n    0x9B <-- 0x07\n");
    const uint8_t untouched = ChipRegister(0x9C);
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0x9B), 0x07);
    EXPECT_EQ(ChipRegister(0x9C), untouched);
}

// --- scan ------------------------------------------------------------------------------------

// The lines of a text, each without its line end; crlf tells whether every one ended in CR LF.
std::vector<std::string> Lines(const std::string& text, bool* crlf = nullptr) {
    std::vector<std::string> lines;
    bool allCrLf = true;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        allCrLf = allCrLf && !line.empty() && line.back() == '\r';
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    if (crlf != nullptr) {
        *crlf = allCrLf;
    }
    return lines;
}

std::string WithoutLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

// Reads a data line's values back and has the scan page's own line builder write them again:
// the line must come out byte for byte. Also checks what the columns mean: SNR is the raw
// count above the baseline.
void ExpectScanPageDataLine(const std::string& line, size_t ports) {
    // The fields without their blanks and without the empty ones between the groups: the
    // time, the button states, then SNR, raw counts and baselines.
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        field.erase(0, field.find_first_not_of(' '));
        field.erase(field.find_last_not_of(' ') + 1);
        if (!field.empty()) {
            fields.push_back(field);
        }
    }
    ASSERT_EQ(fields.size(), 1 + 4 * ports) << line;
    ASSERT_EQ(fields[0].size(), 8u) << line;
    std::vector<CsvPortValues> values;
    for (size_t i = 0; i < ports; ++i) {
        const std::string& status = fields[1 + i];
        ASSERT_TRUE(status == "On" || status == "Off") << line;
        values.push_back({status == "On" ? 1 : 0, std::stoi(fields[1 + ports + i]),
                          std::stoi(fields[1 + 2 * ports + i]),
                          std::stoi(fields[1 + 3 * ports + i])});
        EXPECT_EQ(values[i].snr, values[i].rawCount - values[i].baseline)
            << "port column " << i << " of " << line;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = std::stoi(fields[0].substr(0, 2));
    local.tm_min = std::stoi(fields[0].substr(3, 2));
    local.tm_sec = std::stoi(fields[0].substr(6, 2));
    EXPECT_EQ(CsvDataLine(std::mktime(&local), values), line + "\r\n");
}

std::vector<int> Ports(int first, int last, std::vector<int> without = {}) {
    std::vector<int> ports;
    for (int p = first; p <= last; ++p) {
        if (std::find(without.begin(), without.end(), p) == without.end()) {
            ports.push_back(p);
        }
    }
    return ports;
}

TEST_F(CliBench, ScanWritesThePagesLinesOnePerPeriodToStdout) {
    const auto start = std::chrono::steady_clock::now();
    const CliResult r = Run({"scan", "2C", "--seconds", "0.25", "--period", "50"});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    bool crlf = true;
    const std::vector<std::string> lines = Lines(r.out, &crlf);
    EXPECT_FALSE(crlf) << "LF alone on stdout";
    // the header and one line at the end of each of the five periods, the last one not
    // before the end of the fifth
    ASSERT_EQ(lines.size(), 1u + 5u) << r.out;
    EXPECT_GE(elapsed, std::chrono::milliseconds(250));
    // ports 19 and 20 of 0x2C are not scanned
    const std::vector<int> enabled = Ports(0, 18);
    EXPECT_EQ(lines[0], WithoutLineEnd(CsvHeaderLine(enabled)));
    for (size_t i = 1; i < lines.size(); ++i) {
        ExpectScanPageDataLine(lines[i], enabled.size());
    }
    // the page's Start: the reference (the Deltas) read, nothing written
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0xA0) & 0x01, 0x01) << "scanning";
}

// In a file the lines end in CR LF as the page writes them, and runs append; the period can
// be typed as the page's Log period box takes it.
TEST_F(CliBench, ScanAppendsThePagesLinesToTheCsvFile) {
    for (int run = 0; run < 2; ++run) {
        const CliResult r =
            Run({"scan", "2E", "--csv", "log.csv", "--period=100 ms", "--seconds=0.2"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    bool crlf = false;
    const std::vector<std::string> lines = Lines(ReadFile(Path("log.csv")), &crlf);
    EXPECT_TRUE(crlf);
    ASSERT_EQ(lines.size(), 2u * (1u + 2u));
    // ports 10 and 11 of 0x2E are not scanned
    const std::vector<int> enabled = Ports(0, 20, {10, 11});
    for (size_t header : {0u, 3u}) {
        EXPECT_EQ(lines[header], WithoutLineEnd(CsvHeaderLine(enabled)));
        ExpectScanPageDataLine(lines[header + 1], enabled.size());
        ExpectScanPageDataLine(lines[header + 2], enabled.size());
    }
}

// A window's log of the same second holds the name: the CLI takes the next one and says so, so
// the two logs never share a file.
TEST_F(CliBench, ScanGivesWayToALogThatHoldsTheFile) {
    ScanCsvLog window;
    ASSERT_TRUE(window.OpenUnshared(Path("0307_142501.csv").string()));
    ASSERT_EQ(window.path(), Path("0307_142501.csv").string());
    const CliResult r = Run(
        {"scan", "2C", "--csv", Path("0307_142501.csv").string(), "--period=20", "--seconds=0.04"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Path("0307_142501.csv").string() + " is in use by another log: logging to " +
                         Path("0307_142501_2.csv").string() + "\n");
    EXPECT_EQ(ReadFile(Path("0307_142501.csv")), "") << "the window's file stays its own";
    const std::vector<std::string> lines = Lines(ReadFile(Path("0307_142501_2.csv")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("  Time , ,", 0), 0u) << lines[0];
}

TEST_F(CliBench, ScanShorterThanAPeriodWritesTheHeaderOnly) {
    const CliResult r = Run({"scan", "2C", "--seconds", "0.01"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Lines(r.out).size(), 1u);
}

// One stray reply in the third period: that period writes no line, the run goes on to its
// end, the failure is named on stderr, and the exit status says a period failed.
TEST_F(CliBench, AFailedPeriodIsSkippedAndTheScanGoesOn) {
    // The open (12 writes), the enabled ports and the reference, two periods of three reads.
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\n"
        "[Faults]\nstray_reply = 21\n");
    const CliResult r = Run({"scan", "2C", "--seconds", "0.2", "--period", "20"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ReadExact() failed: replies left over\n"
              "Failed to ReadRegs(0x0000) for 42 byte(s) length\n");
    EXPECT_EQ(Lines(r.out).size(), 1u + 10u - 1u) << r.out;
}

// A chip that stops answering mid-run: the lines so far stay, its reason goes to stderr once
// though every later period fails as well.
TEST_F(CliBench, AChipFailingMidScanEndsTheRunWithItsText) {
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\n"
        "[Faults]\n0x2C.nack_after = 200\n");
    const CliResult r = Run({"scan", "2C", "--seconds", "0.4", "--period", "20", "--csv", "x.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No ACK!"), std::string::npos) << r.err;
    // From then on every period fails the same way at its first read: named once.
    const std::string everyPeriod = "No ACK!\nFailed to ReadRegs(0x0000) for 42 byte(s) length\n";
    EXPECT_NE(r.err.find(everyPeriod), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(everyPeriod), r.err.rfind(everyPeriod)) << r.err;
    const std::vector<std::string> lines = Lines(ReadFile(Path("x.csv")));
    ASSERT_GE(lines.size(), 2u) << "the header and the lines before the failure";
    EXPECT_LT(lines.size(), 1u + 20u);
}

// --- stats and compare ---------------------------------------------------------------------

// The review's figures of a log as a file, on stdout with LF line ends.
std::string ReviewCsv(const std::string& crlf) {
    std::string lf;
    for (char c : crlf) {
        if (c != '\r') {
            lf += c;
        }
    }
    return lf;
}

// A log of the scan command read back, with no adapter opened: the same figures as the review
// window's, over the whole file or the seconds asked for.
TEST_F(CliBench, StatsPrintsTheReviewsFiguresOfAScanLog) {
    ASSERT_EQ(Run({"scan", "2C", "--seconds", "0.4", "--csv", "a.csv"}).status, 0);
    ReviewLog log;
    ASSERT_EQ(log.Load(Path("a.csv").string()), ReviewLogStatus::Ok);
    ASSERT_EQ(log.Count(), 20);

    const CliResult whole = Run({"stats", "a.csv"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.out, ReviewCsv(LogStatisticsCsv(LogStatistics(log, WholeLog(log)))));
    EXPECT_EQ(Lines(whole.out).size(), 1u + 19u) << "ports 0 to 18 of 0x2C";
    EXPECT_EQ(Trace(), "") << "no adapter opened";

    const CliResult part = Run({"stats", "a.csv", "--from", "0.5", "--to=1"});
    EXPECT_EQ(part.status, 0) << part.err;
    EXPECT_EQ(part.out,
              ReviewCsv(LogStatisticsCsv(LogStatistics(log, StretchBetween(log, 0.5, 1)))));
    EXPECT_NE(part.out, whole.out);
}

TEST_F(CliBench, ComparePrintsBothLogsFiguresAndTheirChange) {
    ASSERT_EQ(Run({"scan", "2C", "--seconds", "0.2", "--csv", "a.csv"}).status, 0);
    ASSERT_EQ(Run({"scan", "2E", "--seconds", "0.2", "--csv", "b.csv"}).status, 0);
    ReviewLog a;
    ReviewLog b;
    ASSERT_EQ(a.Load(Path("a.csv").string()), ReviewLogStatus::Ok);
    ASSERT_EQ(b.Load(Path("b.csv").string()), ReviewLogStatus::Ok);
    const CliResult r = Run({"compare", "a.csv", "b.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ReviewCsv(ComparisonCsv(CompareLogStatistics(LogStatistics(a, WholeLog(a)),
                                                                  LogStatistics(b, WholeLog(b))))));
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u + 21u) << "every port of either";
    EXPECT_EQ(lines[0],
              "port,noise 1,noise 2,noise change,SNR 1,SNR 2,SNR change,max delta 1,max delta 2,"
              "max delta change");
    EXPECT_EQ(Trace(), "");
}

// A log cut short opens with a note on stderr; a picture is refused with the reason.
TEST_F(CliBench, StatsSaysWhatItSkippedAndRefusesAFileThatIsNoLog) {
    ASSERT_EQ(Run({"scan", "2C", "--seconds", "0.1", "--csv", "a.csv"}).status, 0);
    std::string text = ReadFile(Path("a.csv"));
    WriteFile(Path("cut.csv"), text.substr(0, text.size() - 40));
    const size_t lines = Lines(text).size();
    const CliResult cut = Run({"stats", "cut.csv"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.err, "cut.csv: Skipped 1 of " + std::to_string(lines) + " lines: line " +
                           std::to_string(lines) + " cut short\n");
    EXPECT_EQ(Lines(cut.out).size(), 1u + 19u);

    WriteFile(Path("chart.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"stats", "chart.png"},
          std::vector<std::string>{"compare", "a.csv", "chart.png"}}) {
        const CliResult png = Run(args);
        EXPECT_EQ(png.status, 1);
        EXPECT_EQ(png.out, "");
        EXPECT_EQ(png.err, "chart.png: Not a log: binary data\n");
    }
}

}  // namespace

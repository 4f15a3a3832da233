// pvtool-cli fields: a register's fields by name from the chip's register map, the real binary
// on the simulated bench. Built without Qt, the command says it reads no maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "link/format_text.h"

#include "tests/cli/cli_bench.h"

namespace {

using namespace clitest;

#ifdef PVTOOL_CLI_MAPS

// Field lines come in the map's order. A value the map has a name for prints as that name, and any
// other prints as a bare number, as FAMILY_L does.
TEST_F(CliBench, FieldsPrintsEachFieldOfTheInstalledMapByName) {
    const CliResult ctrl = Run({"fields", "2E", "A0"});
    EXPECT_EQ(ctrl.status, 0) << ctrl.err;
    EXPECT_EQ(ctrl.out, "SCAN_EN = ENABLED\nLP_EN = DISABLED\n");
    EXPECT_EQ(ctrl.err, "");
    // Each chip ID its own map.
    EXPECT_EQ(Run({"fields", "2C", "FE"}).out, "MODEL = PV9142\nFAMILY_L = 4\n");
    // The 0x prefix is optional, as FE above shows. The ID's low nibble picks the model's name and
    // its high nibble prints as 4.
    EXPECT_EQ(Run({"fields", "2E", "0xFE"}).out, "MODEL = PV9146\nFAMILY_L = 4\n");
    // Ports 16..20 of Button Scan Enable, 19 and 20 off on the PV9142 of the bench.
    EXPECT_EQ(Run({"fields", "2C", "9F"}).out,
              "PORT16 = 1\nPORT17 = 1\nPORT18 = 1\nPORT19 = 0\nPORT20 = 0\n");
    // A register without fields: its name and its value.
    EXPECT_EQ(Run({"fields", "2C", "FD"}).out, "CHIP_ID_H = 91\n");
    // Only reads reach the chip: its registers are as it powered up, but for the sleep bit the
    // chip window clears too.
    ReplayLastRun();
    // The replay covers only the last run, the read of FD on 2C. The chip powers up with bit 0x08
    // set, so 0x09 becomes 0x01 through the open alone.
    EXPECT_EQ(ChipRegister(0xA0), 0x01);
}

// The lookup goes by model and looks in the test's own folder before the installed maps. A map
// placed there for one model leaves the others on the installed ones.
TEST_F(CliBench, FieldsReadsTheUsersOwnMapBesidePVToolIniFirst) {
    // These field names differ from the installed map's for A0, so the output tells which map was
    // read. RUN gives no width and is taken as one bit.
    WriteFile(Path("PV9142.svd"),
              "<device><name>PV9142</name><peripherals><peripheral><name>P</name>\n"
              "<baseAddress>0</baseAddress><registers>\n"
              "<register><name>CTRL</name><addressOffset>0xA0</addressOffset><fields>\n"
              "<field><name>RUN</name><bitOffset>0</bitOffset></field>\n"
              "<field><name>REST</name><bitRange>[7:1]</bitRange></field>\n"
              "</fields></register></registers></peripheral></peripherals></device>\n");
    const CliResult own = Run({"fields", "2C", "A0"});
    EXPECT_EQ(own.status, 0) << own.err;
    // A0 holds 0x01 after the open: bit 0 gives RUN = 1 and bits 7 to 1 give REST = 0.
    EXPECT_EQ(own.out, "RUN = 1\nREST = 0\n");
    // The other chip has none of its own here.
    EXPECT_EQ(Run({"fields", "2E", "A0"}).out, "SCAN_EN = ENABLED\nLP_EN = DISABLED\n");
}

// All three failures exit with 1, not 2: the arguments are well formed, and it is the map that
// cannot serve them.
TEST_F(CliBench, FieldsFailsWithTheReasonForABadMapOrARegisterItDoesNotName) {
    // 0x200 is the first address past the end, and it stands on the file's second line. A refused
    // map of the user's own ends the command, with no fall back to the installed one.
    WriteFile(Path("PV9142.svd"),
              "<device><peripherals><peripheral><name>P</name><registers>\n"
              "<register><name>R</name><addressOffset>0x200</addressOffset></register>\n"
              "</registers></peripheral></peripherals></device>\n");
    // The message names the resolved path, which differs from Path() where the temporary folder is
    // reached through a link. The file must exist before canonical() is called.
    const std::string own = fs::canonical(Path("PV9142.svd")).string();
    const CliResult bad = Run({"fields", "2C", "A0"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "Register map " + own + " refused, line 2: register R at 0x200 lies past 0x1FF\n");

    // A chip no map is shipped for.
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2E\nmodel = 9144\n");
    const CliResult none = Run({"fields", "2E", "A0"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    // Only the start is compared, because the second folder depends on where the maps are
    // installed.
    EXPECT_EQ(
        none.err.rfind("No register map PV9144.svd in " + fs::canonical(dir_).string() + " or ", 0),
        0u)
        << none.err;
    // Back to a model with an installed map. The bad PV9142.svd is still in the folder but does
    // not apply to a 9146.
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2E\nmodel = 9146\n");

    const CliResult unnamed = Run({"fields", "2E", "C0"});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.out, "");
    EXPECT_EQ(unnamed.err.rfind("Register C0 is not in the register map ", 0), 0u) << unnamed.err;
    EXPECT_NE(unnamed.err.find("PV9146.svd\n"), std::string::npos) << unnamed.err;
}

// --- regs -----------------------------------------------------------------------------------

// The USB writes of the last run: the open's, then one per exchange.
long Exchanges(const std::string& trace) {
    long writes = 0;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // Only a line that starts with "w " counts, so the open and close lines add nothing.
        writes += line.rfind("w ", 0) == 0 ? 1 : 0;
    }
    return writes;
}

// Words lie low byte first: AB at reg and 01 at reg + 1 give 0x01AB. The shift binds tighter than
// the OR.
uint16_t ChipWord(int reg) {
    return static_cast<uint16_t>(ChipRegister(reg) | ChipRegister(reg + 1) << 8);
}

TEST_F(CliBench, RegsPrintsTheRegistersAFilterKeepsWithTheirValues) {
    ASSERT_EQ(Run({"id", "2C"}).status, 0);
    // The id command costs just the open's writes, so whatever a later run has above this count is
    // its own exchanges.
    const long open = Exchanges(Trace());

    const CliResult delta = Run({"regs", "2C", "DELTA"});
    EXPECT_EQ(delta.status, 0) << delta.err;
    std::string expected;
    for (int port = 0; port < 21; ++port) {
        // Each port takes two bytes: port 3 is at 0x5A and port 20 at 0x7C, its high byte ending
        // the run at 0x7D.
        const int reg = 0x54 + 2 * port;
        expected += FormatText("%03X DELTA%d = 0x%04X (%u)\n", reg, port, ChipWord(reg),
                               static_cast<unsigned>(ChipWord(reg)));
    }
    EXPECT_EQ(delta.out, expected);
    // Trace() holds the latest run only, so it must be read before the next Run.
    EXPECT_EQ(Exchanges(Trace()), open + 1) << "the 21 words are one run: one exchange";

    // Every register: one exchange per run of adjacent registers (000..07D, 09D..0A3, 0BA,
    // 0FD..0FE).
    const CliResult all = Run({"regs", "2C"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(Exchanges(Trace()), open + 4);
    // The leading line break pins the match to the start of a row.
    EXPECT_NE(all.out.find("\n0A0 SCAN_CTRL = 0x01: SCAN_EN = ENABLED (1), LP_EN = DISABLED (0)\n"),
              std::string::npos)
        << all.out;
    EXPECT_NE(all.out.find("\n0FE CHIP_ID_L = 0x42: MODEL = PV9142 (2), FAMILY_L = 0x4 (4)\n"),
              std::string::npos)
        << all.out;
    // One row per register and no header: 63 words in 000..07D, 7 bytes in 09D..0A3, then 0BA, 0FD
    // and 0FE, so 63 + 7 + 1 + 2 = 73.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 73);
    // Letter case ignored; a field's name keeps its register.
    EXPECT_EQ(Run({"regs", "2C", "lp_en"}).out,
              "0A0 SCAN_CTRL = 0x01: SCAN_EN = ENABLED (1), LP_EN = DISABLED (0)\n");
    EXPECT_EQ(Run({"regs", "2C", "NOTHING"}).out, "");
}

TEST_F(CliBench, RegsWritesTheSameAsCsvThroughTheSafeWriter) {
    const fs::path csv = Path("regs.csv");
    // The old content must be gone afterwards: this command replaces its file, where scan --csv
    // appends.
    WriteFile(csv, "old\n");
    const CliResult r = Run({"regs", "2C", "LP_EN", "--csv", csv.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The fields cell is quoted because it holds a comma itself.
    EXPECT_EQ(ReadFile(csv),
              "name,address,value,reset,fields\n"
              "SCAN_CTRL,0x0A0,0x01,,\"SCAN_EN = ENABLED (1), LP_EN = DISABLED (0)\"\n");
    const CliResult word = Run({"regs", "2C", "DELTA3", "--csv=" + csv.string()});
    EXPECT_EQ(word.status, 0) << word.err;
    // A register without fields leaves both last columns empty, hence the two closing commas.
    EXPECT_EQ(ReadFile(csv), FormatText("name,address,value,reset,fields\nDELTA3,0x05A,0x%04X,,\n",
                                        ChipWord(0x5A)));
    // A folder in the file's place: refused, with the file's name.
    fs::create_directories(Path("folder.csv"));
    const CliResult bad = Run({"regs", "2C", "--csv", Path("folder.csv").string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find(Path("folder.csv").string()), std::string::npos) << bad.err;
}

TEST_F(CliBench, RegsRefusesWhatItDoesNotTake) {
    // "A" is taken as the filter, so "B" is the one too many. --seconds belongs to scan and is
    // unknown here.
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"regs", "2C", "A", "B"}, "unknown argument \"B\""},
        {{"regs", "2C", "--csv"}, "--csv needs a file name"},
        {{"regs", "2C", "--seconds", "1"}, "unknown argument \"--seconds\""},
    };
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.problem;
        // Only the first line is compared, as more usage text may follow it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("pvtool-cli regs: ") + c.problem);
        EXPECT_EQ(Trace(), "") << c.problem;
    }
}

#else

// Status 1, not 2: the command line is valid, but this build cannot carry it out.
TEST_F(CliBench, RegsSaysThisBuildReadsNoMaps) {
    const CliResult r = Run({"regs", "2C", "DELTA"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Register maps are not available in this build of pvtool-cli (built "
              "without Qt)\n");
    EXPECT_EQ(Trace(), "") << "no adapter opened";
}

TEST_F(CliBench, FieldsSaysThisBuildReadsNoMaps) {
    const CliResult r = Run({"fields", "2E", "A0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Register maps are not available in this build of pvtool-cli (built "
              "without Qt)\n");
    EXPECT_EQ(Trace(), "") << "no adapter opened";
}

#endif

// Stands outside the #ifdef because both builds must pass it: arguments are checked first, so even
// a build without maps answers a bad REG with status 2.
TEST_F(CliBench, FieldsTakesARegisterAsTheOtherCommandsDo) {
    const CliResult r = Run({"fields", "2C", "1G"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "pvtool-cli fields: REG \"1G\" is not a hexadecimal register address");
    EXPECT_EQ(Run({"fields", "2C"}).status, 2);
    // Speaks for the run just above, the one with REG missing.
    EXPECT_EQ(Trace(), "");
    const CliResult help = Run({"fields", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pvtool-cli fields ADDR REG\n", 0), 0u) << help.out;
    EXPECT_NE(Run({"--help"}).out.find("\n  fields ADDR REG "), std::string::npos);
}

}  // namespace

// pvtool-cli fields: a register's fields by name from the chip's register map, the real binary
// on the simulated bench. Built without Qt, the command says it reads no maps.

#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_bench.h"

namespace {

using namespace clitest;

#ifdef PVTOOL_CLI_MAPS

TEST_F(CliBench, FieldsPrintsEachFieldOfTheInstalledMapByName) {
    const CliResult ctrl = Run({"fields", "2E", "A0"});
    EXPECT_EQ(ctrl.status, 0) << ctrl.err;
    EXPECT_EQ(ctrl.out, "SCAN_EN = ENABLED\nLP_EN = DISABLED\n");
    EXPECT_EQ(ctrl.err, "");
    // Each chip ID its own map.
    EXPECT_EQ(Run({"fields", "2C", "FE"}).out, "MODEL = PV9142\nFAMILY_L = 4\n");
    EXPECT_EQ(Run({"fields", "2E", "0xFE"}).out, "MODEL = PV9146\nFAMILY_L = 4\n");
    // Ports 16..20 of Button Scan Enable, 19 and 20 off on the PV9142 of the bench.
    EXPECT_EQ(Run({"fields", "2C", "9F"}).out,
              "PORT16 = 1\nPORT17 = 1\nPORT18 = 1\nPORT19 = 0\nPORT20 = 0\n");
    // A register without fields: its name and its value.
    EXPECT_EQ(Run({"fields", "2C", "FD"}).out, "CHIP_ID_H = 91\n");
    // Only reads reach the chip: its registers are as it powered up, but for the sleep bit the
    // chip window clears too.
    ReplayLastRun();
    EXPECT_EQ(ChipRegister(0xA0), 0x01);
}

TEST_F(CliBench, FieldsReadsTheUsersOwnMapBesidePVToolIniFirst) {
    WriteFile(Path("PV9142.svd"),
              "<device><name>PV9142</name><peripherals><peripheral><name>P</name>\n"
              "<baseAddress>0</baseAddress><registers>\n"
              "<register><name>CTRL</name><addressOffset>0xA0</addressOffset><fields>\n"
              "<field><name>RUN</name><bitOffset>0</bitOffset></field>\n"
              "<field><name>REST</name><bitRange>[7:1]</bitRange></field>\n"
              "</fields></register></registers></peripheral></peripherals></device>\n");
    const CliResult own = Run({"fields", "2C", "A0"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out, "RUN = 1\nREST = 0\n");
    // The other chip has none of its own here.
    EXPECT_EQ(Run({"fields", "2E", "A0"}).out, "SCAN_EN = ENABLED\nLP_EN = DISABLED\n");
}

TEST_F(CliBench, FieldsFailsWithTheReasonForABadMapOrARegisterItDoesNotName) {
    WriteFile(Path("PV9142.svd"),
              "<device><peripherals><peripheral><name>P</name><registers>\n"
              "<register><name>R</name><addressOffset>0x200</addressOffset></register>\n"
              "</registers></peripheral></peripherals></device>\n");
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
    EXPECT_EQ(
        none.err.rfind("No register map PV9144.svd in " + fs::canonical(dir_).string() + " or ", 0),
        0u)
        << none.err;
    UseBench(
        "[Adapter0]\ndescription = FT2232H MiniModule A\n"
        "[Chip0]\nadapter = 0\naddress = 0x2E\nmodel = 9146\n");

    const CliResult unnamed = Run({"fields", "2E", "C0"});
    EXPECT_EQ(unnamed.status, 1);
    EXPECT_EQ(unnamed.out, "");
    EXPECT_EQ(unnamed.err.rfind("Register C0 is not in the register map ", 0), 0u) << unnamed.err;
    EXPECT_NE(unnamed.err.find("PV9146.svd\n"), std::string::npos) << unnamed.err;
}

#else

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

TEST_F(CliBench, FieldsTakesARegisterAsTheOtherCommandsDo) {
    const CliResult r = Run({"fields", "2C", "1G"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "pvtool-cli fields: REG \"1G\" is not a hexadecimal register address");
    EXPECT_EQ(Run({"fields", "2C"}).status, 2);
    EXPECT_EQ(Trace(), "");
    const CliResult help = Run({"fields", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pvtool-cli fields ADDR REG\n", 0), 0u) << help.out;
    EXPECT_NE(Run({"--help"}).out.find("\n  fields ADDR REG "), std::string::npos);
}

}  // namespace

// The command line's rules that need no adapter: the scan's line count, the numbers it takes
// and the help texts, in-process.

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "cli/cli_app.h"
#include "cli/cli_numbers.h"
#include "cli/scan_run.h"

namespace {

TEST(ScanLineCountTest, OneLineAtTheEndOfEachWholePeriod) {
    struct Case {
        double seconds;
        int periodMs;
        int64_t lines;
    };
    const Case cases[] = {
        {0.25, 50, 5},
        {0.3, 100, 3},    // 0.3 * 1000 / 100 is a hair below 3 in binary
        {4.02, 20, 201},  // likewise a hair below 201
        {0.01, 20, 0},    // shorter than a period: the header only
        {0.039, 20, 1},   // a period and most of another
        {60, 60000, 1},   // the longest period
        {kMaxScanSeconds, 20, 5000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanLineCount({c.seconds, c.periodMs}), c.lines)
            << c.seconds << " s at " << c.periodMs << " ms";
    }
    // What no int64_t holds is never cast.
    EXPECT_EQ(ScanLineCount({1e20, 20}), ScanLineCount({kMaxScanSeconds, 20}));
    EXPECT_EQ(ScanLineCount({std::numeric_limits<double>::infinity(), 20}),
              ScanLineCount({kMaxScanSeconds, 20}));
    EXPECT_EQ(ScanLineCount({std::numeric_limits<double>::quiet_NaN(), 20}), 0);
}

TEST(ParseSecondsTest, AboveZeroUpToTheLimit) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0.5", true, 0.5},
        {"60", true, 60},
        {"100000000", true, 1e8},   // the limit itself
        {"100000000.5", false, 0},  // just past it
        {"99999999999999999999", false, 0},
        {"1e3", false, 0},  // no exponents: plain decimals only
        {"0", false, 0},
        {"-1", false, 0},
        {"nan", false, 0},
        {"inf", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        double value = -7;
        EXPECT_EQ(ParseSeconds(c.text, kMaxScanSeconds, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    CliApp app(out, err);
    const int status = app.Run(args);
    return {status, out.str(), err.str()};
}

// Refused before any adapter is looked for: status 2 and the reason, at once.
TEST(CliCoreTest, ScanTimesThatDoNotFitAreRefused) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"scan", "2C", "--seconds", "99999999999999999999"},
             {"scan", "2C", "--seconds", "100000001"},
             {"scan", "2C", "--seconds", "1", "--period", "99999999999999999999"},
             {"scan", "2C", "--seconds", "1", "--period", "99999999999999999999 min"},
         }) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.status, kCliUsage) << args[3];
        EXPECT_EQ(r.out, "") << "no header";
        EXPECT_NE(r.err.find("is not a"), std::string::npos) << r.err;
    }
    const std::string err = RunCli({"scan", "2C", "--seconds", "99999999999999999999"}).err;
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "pvtool-cli scan: --seconds \"99999999999999999999\" is not a number of seconds "
              "above 0, at most 100000000");
}

TEST(CliCoreTest, HelpExplainsAddrOnlyToTheCommandsThatTakeIt) {
    const CliRun adapters = RunCli({"adapters", "--help"});
    EXPECT_EQ(adapters.status, kCliOk);
    EXPECT_EQ(adapters.out.find("ADDR"), std::string::npos) << adapters.out;
    EXPECT_EQ(adapters.out.rfind("Usage: pvtool-cli adapters\n\n", 0), 0u) << adapters.out;
    for (const char* command : {"id", "read", "write", "dump", "load", "loadreg", "scan"}) {
        const CliRun help = RunCli({command, "--help"});
        EXPECT_EQ(help.status, kCliOk) << command;
        EXPECT_NE(help.out.find("ADDR is the chip's I2C slave address byte"), std::string::npos)
            << command;
    }
}

}  // namespace

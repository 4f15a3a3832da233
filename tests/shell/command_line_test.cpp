#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct ArgsCase {
    std::vector<std::string> args;
    CommandLineAction action;
};

class CommandLine : public testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, PicksTheAction) {
    EXPECT_EQ(ReadCommandLine(GetParam().args), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(ArgsCase{{}, CommandLineAction::Run},
                    // Qt's own options and anything else start the program as before
                    ArgsCase{{"-platform", "offscreen", "-style", "Fusion"},
                             CommandLineAction::Run},
                    ArgsCase{{"extra", "--versions", "-help"}, CommandLineAction::Run},
                    ArgsCase{{"--version"}, CommandLineAction::Version},
                    ArgsCase{{"-platform", "xcb", "-v"}, CommandLineAction::Version},
                    ArgsCase{{"--help"}, CommandLineAction::Help},
                    ArgsCase{{"-h"}, CommandLineAction::Help},
                    ArgsCase{{"--help-all"}, CommandLineAction::Help},
                    // the help wins, wherever it is
                    ArgsCase{{"--version", "--help"}, CommandLineAction::Help},
                    ArgsCase{{"--review", "a.csv"}, CommandLineAction::Review},
                    ArgsCase{{"--review", "a.csv", "b.csv"}, CommandLineAction::Review},
                    // a review without a file, or with only an option after it
                    ArgsCase{{"--review"}, CommandLineAction::BadUsage},
                    ArgsCase{{"--review", "-platform", "xcb"}, CommandLineAction::BadUsage},
                    ArgsCase{{"--review", "a.csv", "--help"}, CommandLineAction::Help}));

struct ReviewCase {
    std::vector<std::string> args;
    std::vector<std::string> files;
};

// The files are the one or two after "--review", up to the next option; Qt's options may
// stand on either side.
TEST(CommandLine, ReviewTakesOneOrTwoFilesUpToTheNextOption) {
    const ReviewCase cases[] = {
        {{"--review", "a.csv"}, {"a.csv"}},
        {{"-style", "Fusion", "--review", "a.csv", "b.csv"}, {"a.csv", "b.csv"}},
        {{"--review", "a.csv", "-platform", "offscreen"}, {"a.csv"}},
        // a third is not a file to review
        {{"--review", "a.csv", "b.csv", "c.csv"}, {"a.csv", "b.csv"}},
    };
    for (const ReviewCase& c : cases) {
        std::vector<std::string> files;
        EXPECT_EQ(ReadCommandLine(c.args, &files), CommandLineAction::Review);
        EXPECT_EQ(files, c.files);
    }
}

TEST(CommandLineText, VersionIsTheProjectsWithTheCheckoutsDescription) {
    EXPECT_TRUE(std::regex_match(
        VersionText("PVTool"), std::regex("PVTool [0-9]+\\.[0-9]+\\.[0-9]+( \\(git [^)]+\\))?\n")))
        << VersionText("PVTool");
}

TEST(CommandLineText, HelpHasOneLineOfUseAndQtsOptions) {
    const std::string help = HelpText("PVTool");
    EXPECT_EQ(
        help.rfind("Usage: PVTool [--version] [--help] [--review FILE [FILE2]] [Qt options]\n", 0),
        0u)
        << help;
    for (const char* option : {"-platform", "-display", "-style", "--version", "--review"}) {
        EXPECT_NE(help.find(std::string(" ") + option + " "), std::string::npos) << option;
    }
}

}  // namespace

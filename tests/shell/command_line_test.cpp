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
                    ArgsCase{{"--version", "--help"}, CommandLineAction::Help}));

TEST(CommandLineText, VersionIsTheProjectsWithTheCheckoutsDescription) {
    EXPECT_TRUE(std::regex_match(
        VersionText("PVTool"), std::regex("PVTool [0-9]+\\.[0-9]+\\.[0-9]+( \\(git [^)]+\\))?\n")))
        << VersionText("PVTool");
}

TEST(CommandLineText, HelpHasOneLineOfUseAndQtsOptions) {
    const std::string help = HelpText("PVTool");
    EXPECT_EQ(help.rfind("Usage: PVTool [--version] [--help] [Qt options]\n", 0), 0u) << help;
    for (const char* option : {"-platform", "-display", "-style", "--version"}) {
        EXPECT_NE(help.find(std::string(" ") + option + " "), std::string::npos) << option;
    }
}

}  // namespace

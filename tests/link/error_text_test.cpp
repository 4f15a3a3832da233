#include "link/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorText, HandedOutOnceThenEmpty) {
    ClearErrorText();
    ReportError("No ACK!\n");
    ReportError("Failed to ReadRegs(0x%04X) for %d byte(s) length\n", 0x00A0, 1);
    EXPECT_STREQ(GetErrorText(), "No ACK!\nFailed to ReadRegs(0x00A0) for 1 byte(s) length\n");
    EXPECT_STREQ(GetErrorText(), "");
}

TEST(ErrorText, HandedOutTextOutlivesLaterReports) {
    ClearErrorText();
    ReportError("first\n");
    const char* text = GetErrorText();
    ReportError("second\n");
    EXPECT_STREQ(text, "first\n");
    EXPECT_STREQ(GetErrorText(), "second\n");
}

TEST(ErrorText, LongMessageCutTo511) {
    ClearErrorText();
    const std::string user(600, 'x');
    ReportError("%s", user.c_str());
    ReportError("%s", std::string(511, 'y').c_str());  // exactly fits
    const std::string text = GetErrorText();
    EXPECT_EQ(text, std::string(511, 'x') + std::string(511, 'y'));
}

TEST(ErrorText, ClearDropsWithoutHandingOut) {
    ReportError("stale\n");
    ClearErrorText();
    EXPECT_STREQ(GetErrorText(), "");
}

}  // namespace

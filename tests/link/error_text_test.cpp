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

// The kind of a text is that of its first message that has one: where the failure happened.
// Outer layers' lines keep it; it is handed out with the text and goes where the text goes.
TEST(ErrorText, KindOfTheInnermostFailureGoesWithTheText) {
    ClearErrorText();
    ReportError("context without a kind\n");
    EXPECT_EQ(PendingErrorKind(), LinkFailure::None);
    ReportError(LinkFailure::NoAcknowledge, "No ACK!\n");
    ReportError(LinkFailure::TimeOut, "a later failure\n");
    ReportError("Failed to ReadRegs(0x%04X) for %d byte(s) length\n", 0x00A0, 1);
    EXPECT_EQ(PendingErrorKind(), LinkFailure::NoAcknowledge);
    GetErrorText();
    EXPECT_EQ(HandedOutErrorKind(), LinkFailure::NoAcknowledge);
    EXPECT_EQ(PendingErrorKind(), LinkFailure::None);
    GetErrorText();
    EXPECT_EQ(HandedOutErrorKind(), LinkFailure::None) << "an empty text has no kind";

    // A step whose outcome is ignored takes its kind along when its text is dropped.
    ReportError("kept\n");
    const size_t kept = ErrorTextSize();
    ReportError(LinkFailure::AdapterGone, "dropped\n");
    DropErrorTextAfter(kept);
    EXPECT_EQ(PendingErrorKind(), LinkFailure::None);
    ReportError(LinkFailure::OutOfStep, "stays\n");
    DropErrorTextAfter(ErrorTextSize());
    EXPECT_EQ(PendingErrorKind(), LinkFailure::OutOfStep);
    ClearErrorText();
    EXPECT_EQ(PendingErrorKind(), LinkFailure::None);
}

TEST(ErrorText, OnlyMisuseIsNoFailureOfTheDevice) {
    EXPECT_FALSE(IsDeviceFailure(LinkFailure::None));
    EXPECT_FALSE(IsDeviceFailure(LinkFailure::Misuse));
    for (LinkFailure kind :
         {LinkFailure::NoAdapter, LinkFailure::Refused, LinkFailure::AdapterGone,
          LinkFailure::OutOfStep, LinkFailure::TimeOut, LinkFailure::NoAcknowledge,
          LinkFailure::WrongChip, LinkFailure::NotConnected}) {
        EXPECT_TRUE(IsDeviceFailure(kind)) << static_cast<int>(kind);
    }
}

TEST(ErrorText, ClearDropsWithoutHandingOut) {
    ReportError("stale\n");
    ClearErrorText();
    EXPECT_STREQ(GetErrorText(), "");
}

}  // namespace

#include "shell/startup_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "files/ini_file.h"
#include "link/adapter_hints.h"
#if !defined(_WIN32)
#include <sys/stat.h>

#include "tests/files/child_run.h"
#endif

namespace {

namespace fs = std::filesystem;

class StartupCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("startup_check_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = FormIniPath(dir_.string());
        ini_.SetPath(path_.c_str());
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& text) { std::ofstream(path_, std::ios::trunc) << text; }
    // The check's message, empty when it passes.
    std::string Check() const {
        std::string reason;
        return CheckIniFile(ini_, &reason) ? std::string() : reason;
    }

    fs::path dir_;
    std::string path_;
    IniFile ini_;
};

// Joined one way on each platform: the whole path in the platform's separator.
TEST_F(StartupCheckTest, PathIsInTheGivenDirectory) {
#ifdef _WIN32
    EXPECT_EQ(FormIniPath("C:\\bench\\a"), "C:\\bench\\a\\PVTool.ini");
    EXPECT_EQ(FormIniPath("C:/bench/a"), "C:\\bench\\a\\PVTool.ini");
    EXPECT_EQ(FormIniPath("\\\\server\\bench"), "\\\\server\\bench\\PVTool.ini");
    // The root keeps its separator: two in a row, still a valid path.
    EXPECT_EQ(FormIniPath("C:\\"), "C:\\\\PVTool.ini");
#else
    EXPECT_EQ(FormIniPath("/bench/a"), "/bench/a/PVTool.ini");
    // A backslash is part of a name here.
    EXPECT_EQ(FormIniPath("/bench/a\\b"), "/bench/a\\b/PVTool.ini");
    // The root keeps its separator: two in a row, still a valid path.
    EXPECT_EQ(FormIniPath("/"), "//PVTool.ini");
#endif
}

TEST_F(StartupCheckTest, MissingFileShowsTheFullPath) {
    EXPECT_EQ(Check(), path_ + " not found.");
}

TEST_F(StartupCheckTest, DirectoryCountsAsMissing) {
    fs::create_directory(path_);
    EXPECT_FALSE(FileExists(path_));
    EXPECT_EQ(Check(), path_ + " not found.");
}

TEST_F(StartupCheckTest, FileExists) {
    EXPECT_FALSE(FileExists(path_));
    EXPECT_FALSE(FileExists(""));
    Write("");
    EXPECT_TRUE(FileExists(path_));
}

#if !defined(_WIN32)
// A FIFO or a device is there and no folder, so it is no missing file; the reader refuses to
// open it (a writer would never come, a device's read would never end), and the message says
// why after its text. So does a file too long to be a configuration.
TEST_F(StartupCheckTest, AnIniThatCannotBeReadSaysWhyAtOnce) {
    const std::string noSlot = "No i2c_adr0 or i2c_adr1 found in INI.\n" + path_;
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    EXPECT_EQ(RunInChild([&] { return Check() == noSlot + ": is a FIFO" ? 0 : 1; }), 0);
    fs::remove(path_);
    fs::create_symlink("/dev/zero", path_);
    EXPECT_EQ(RunInChild([&] { return Check() == noSlot + ": is a device" ? 0 : 1; }), 0);
    fs::remove(path_);
    Write("[Common]\ni2c_adr0=2C\n");
    fs::resize_file(path_, uint64_t{1} << 40);  // sparse: a terabyte that takes no disk
    EXPECT_EQ(Check(), noSlot + ": is 1099511627776 bytes, more than the limit of 67108864");
    if (::geteuid() != 0) {  // root reads any file
        fs::resize_file(path_, 20);
        fs::permissions(path_, fs::perms::none);
        EXPECT_EQ(Check(), noSlot + ": Permission denied");
    }
}
#endif

struct SlotCase {
    const char* ini;
    int32_t slot0;
    int32_t slot1;
    const char* message;  // empty: the check passes
};

class SlotCheckTest : public StartupCheckTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(SlotCheckTest, NeedsAtLeastOneConfiguredSlot) {
    const SlotCase& c = GetParam();
    Write(c.ini);
    EXPECT_EQ(ReadSlotAddress(ini_, 0), c.slot0);
    EXPECT_EQ(ReadSlotAddress(ini_, 1), c.slot1);
    EXPECT_EQ(Check(), c.message);
}

constexpr const char* kNoSlot = "No i2c_adr0 or i2c_adr1 found in INI.";

INSTANTIATE_TEST_SUITE_P(
    Slots, SlotCheckTest,
    ::testing::Values(
        SlotCase{"", -1, -1, kNoSlot},                                  // empty file
        SlotCase{"[Other]\ni2c_adr0=2C\n", -1, -1, kNoSlot},            // wrong section
        SlotCase{"[Common]\ni2c_adr0=\ni2c_adr1=\n", -1, -1, kNoSlot},  // empty values
        SlotCase{"[Common]\ni2c_adr0=FFFFFFFF\n", -1, -1, kNoSlot},     // all ones: absent
        SlotCase{"[Common]\ni2c_adr1=1FFFFFFFF\n", -1, -1, kNoSlot},    // too large: absent
        SlotCase{"[Common]\ni2c_adr0=2C\n", 0x2C, -1, ""},
        SlotCase{"[common]\nI2C_ADR1=0x2E\n", -1, 0x2E, ""},  // only slot 1
        SlotCase{"[Common]\ni2c_adr0=2C\ni2c_adr1=2E\n", 0x2C, 0x2E, ""},
        SlotCase{"[Common]\ni2c_adr0=20 ; first chip\n", 0x20, -1, ""},  // comment ignored
        // No digit would read as 0, the general-call address: refused with the key and the
        // text, also when the other slot is fine.
        SlotCase{"[Common]\ni2c_adr0=zz\ni2c_adr1=2E\n", 0, 0x2E,
                 "i2c_adr0=zz in INI is not a hexadecimal I2C address."},
        // A low byte of 0 goes to the chip as the general-call address.
        SlotCase{"[Common]\ni2c_adr1=0x\n", -1, 0,  // the 0 is a digit
                 "i2c_adr1=0x in INI is the general-call address 0x00, no chip's."},
        SlotCase{"[Common]\ni2c_adr1= 0x00\n", -1, 0,
                 "i2c_adr1=0x00 in INI is the general-call address 0x00, no chip's."},
        SlotCase{"[Common]\ni2c_adr0=100\n", 0x100, -1,
                 "i2c_adr0=100 in INI is the general-call address 0x00, no chip's."},
        SlotCase{"[Common]\ni2c_adr0=1A0\n", 0x1A0, -1, ""}));  // wider: its low byte is used

struct ReplyWaitCase {
    const char* common;  // the [Common] lines after i2c_adr0
    int resting;
    const char* message;  // empty: the check passes
};

class ReplyWaitTest : public StartupCheckTest,
                      public ::testing::WithParamInterface<ReplyWaitCase> {};

TEST_P(ReplyWaitTest, BusyUnlessRestIsAsked) {
    const ReplyWaitCase& c = GetParam();
    Write(std::string("[Common]\ni2c_adr0=2C\n") + c.common);
    EXPECT_EQ(ReadRestingWait(ini_), c.resting);
    EXPECT_EQ(Check(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReplyWaitTest,
    ::testing::Values(ReplyWaitCase{"", 0, ""},               // absent: the busy poll
                      ReplyWaitCase{"reply_wait=\n", 0, ""},  // empty: the same
                      ReplyWaitCase{"reply_wait=busy\n", 0, ""},
                      ReplyWaitCase{"reply_wait=rest\n", 1, ""},
                      ReplyWaitCase{"Reply_Wait=REST\n", 1, ""},  // letter case does not matter
                      ReplyWaitCase{"reply_wait=sleep\n", -1,
                                    "reply_wait=sleep in INI is neither busy nor rest."}));

// After a cancelled bench folder dialog: what a bench folder is, and the demo only where it can
// be started.
TEST(BenchFolderNeeded, NamesTheDemoOnlyWhereItIsInstalled) {
    const std::string needed =
        "PVTool needs a bench folder: a folder with PVTool.ini, whose [Common] keys i2c_adr0 and "
        "i2c_adr1 name the chips' I2C slave address bytes (man PVTool). Start PVTool in such a "
        "folder, or choose one at the next start.\n";
    EXPECT_EQ(BenchFolderNeededText(InstalledAids{true, false}), needed);
    EXPECT_EQ(BenchFolderNeededText(InstalledAids{false, true}),
              needed + "Without hardware, pvtool-demo starts PVTool on a simulated bench.\n");
}

}  // namespace

#include "files/regular_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/ini_file.h"
#include "tests/files/child_run.h"

namespace {

namespace fs = std::filesystem;

class RegularFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("regular_file_reader_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::string Write(const char* name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << text;
        return Path(name);
    }

    fs::path dir_;
};

TEST_F(RegularFileReaderTest, ReadsARegularFileWhole) {
    // Longer than any first guess, with a NUL and line ends kept as they are.
    std::string text(70000, 'x');
    text[5] = '\0';
    text += "\r\nend";
    std::string read;
    ASSERT_TRUE(ReadRegularFile(Write("a.bin", text), &read, kIniFileLimit));
    EXPECT_EQ(read, text);
    ASSERT_TRUE(ReadRegularFile(Write("empty", ""), &read, kIniFileLimit));
    EXPECT_EQ(read, "");

    RegularFileReader file;
    ASSERT_TRUE(file.Open(Path("a.bin")));
    EXPECT_EQ(file.size(), static_cast<int64_t>(text.size()));
    char head[4] = {};
    EXPECT_EQ(file.Read(head, 4), 4u);
    EXPECT_EQ(std::string(head, 4), "xxxx");
    EXPECT_FALSE(file.failed());
}

TEST_F(RegularFileReaderTest, RefusesWhatIsNoRegularFile) {
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(Write("target", "through").c_str(), Path("link").c_str()), 0);
    ASSERT_EQ(::symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink(Path("loop").c_str(), Path("loop").c_str()), 0);
    struct Case {
        std::string path;
        const char* why;  // nullptr: it opens
    };
    const Case cases[] = {
        {Path("missing"), "No such file or directory"},
        {"", "No such file or directory"},
        {Path("folder"), "is a folder"},
        // Opened for reading, a FIFO would wait for a writer that never comes.
        {Path("fifo"), "is a FIFO"},
        {"/dev/zero", "is a device"},  // its read would never end
        {Path("dangling"), "No such file or directory"},
        {Path("loop"), "Too many levels of symbolic links"},
        {Path("link"), nullptr},  // a link to a regular file is that file
    };
    for (const Case& c : cases) {
        // The child answers through its exit status: 0 for what the case expects.
        const int status = RunInChild([&] {
            RegularFileReader file;
            std::string read = "stale";
            std::string reason;
            std::string opened;
            const bool whole = ReadRegularFile(c.path, &read, kIniFileLimit, &reason);
            const bool opens = file.Open(c.path, &opened);
            if (c.why == nullptr) {
                return whole && opens && read == "through" ? 0 : 1;
            }
            // What was in the buffer before goes; both give the path and why.
            const std::string told = c.path + ": " + c.why;
            return !whole && !opens && read.empty() && reason == told && opened == told ? 0 : 1;
        });
        EXPECT_EQ(status, 0) << c.path;
    }
}

TEST_F(RegularFileReaderTest, AFileLongerThanTheLimitIsRefusedBeforeItIsRead) {
    const std::string text = "0123456789";
    std::string read;
    std::string reason;
    EXPECT_TRUE(ReadRegularFile(Write("ten", text), &read, 10, &reason));
    EXPECT_EQ(read, text);
    EXPECT_FALSE(ReadRegularFile(Path("ten"), &read, 9, &reason));
    EXPECT_EQ(reason, Path("ten") + ": is 10 bytes, more than the limit of 9");
    EXPECT_EQ(read, "");
    // A sparse terabyte: nothing on the disk, and no memory taken for it.
    { std::ofstream(Path("sparse"), std::ios::binary) << "[Common]\n"; }
    fs::resize_file(Path("sparse"), uint64_t{1} << 40);
    EXPECT_FALSE(ReadRegularFile(Path("sparse"), &read, kIniFileLimit, &reason));
    EXPECT_EQ(reason, Path("sparse") + ": is 1099511627776 bytes, more than the limit of 67108864");
}

// A file may hold more than its length said at the open: one that grew meanwhile, or one of
// /proc's, which all say 0. It is read to its end, and the limit still holds.
TEST_F(RegularFileReaderTest, AFileLongerThanItsLengthSaysIsReadToItsEnd) {
    const std::string proc = "/proc/version";
    std::ifstream in(proc, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 64u) << "no /proc here";
    ASSERT_EQ(fs::file_size(proc), 0u);
    std::string read;
    std::string reason;
    ASSERT_TRUE(ReadRegularFile(proc, &read, kIniFileLimit, &reason)) << reason;
    EXPECT_EQ(read, whole);
    EXPECT_FALSE(ReadRegularFile(proc, &read, 64, &reason));
    EXPECT_EQ(reason, proc + ": holds more than the limit of 64 bytes");
}

// PVTool.ini and a [LoadReg] file that are a FIFO or a folder read as an empty file, at once,
// and say why when asked.
TEST_F(RegularFileReaderTest, AnIniThatIsAFifoOrAFolderReadsAsEmpty) {
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    fs::create_directory(Path("folder.ini"));
    for (const char* name : {"fifo.ini", "folder.ini"}) {
        const IniFile ini(Path(name).c_str());
        const int status = RunInChild([&] {
            std::string reason;
            const bool empty = !ini.HasSection("LoadReg") &&
                               ini.GetInt("Common", "i2c_adr0", -1, 16) == -1 &&
                               !ini.Snapshot().HasSection("LoadReg");
            return empty && !ini.CanRead(&reason) && reason.rfind(Path(name) + ": is a ", 0) == 0
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << name;
    }
}

}  // namespace

#include "files/regular_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    ASSERT_TRUE(ReadRegularFile(Write("a.bin", text), &read));
    EXPECT_EQ(read, text);
    ASSERT_TRUE(ReadRegularFile(Write("empty", ""), &read));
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
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {Path("missing"), false},
        {"", false},
        {Path("folder"), false},
        // Opened for reading, a FIFO would wait for a writer that never comes.
        {Path("fifo"), false},
        {"/dev/zero", false},  // a device: its read would never end
        {Path("link"), true},  // a link to a regular file is that file
    };
    for (const Case& c : cases) {
        const int status = RunInChild([&] {
            RegularFileReader file;
            std::string read;
            const bool whole = ReadRegularFile(c.path, &read);
            return (file.Open(c.path) ? 1 : 0) + (whole ? 2 : 0);
        });
        EXPECT_EQ(status, c.opens ? 3 : 0) << c.path;
    }
    // What was in the buffer before goes.
    EXPECT_EQ(RunInChild([this] {
                  std::string read = "stale";
                  return !ReadRegularFile(Path("folder"), &read) && read.empty() ? 0 : 1;
              }),
              0);
}

// PVTool.ini and a [LoadReg] file that are a FIFO or a folder read as an empty file, at once.
TEST_F(RegularFileReaderTest, AnIniThatIsAFifoOrAFolderReadsAsEmpty) {
    ASSERT_EQ(::mkfifo(Path("fifo.ini").c_str(), 0600), 0);
    fs::create_directory(Path("folder.ini"));
    for (const char* name : {"fifo.ini", "folder.ini"}) {
        const IniFile ini(Path(name).c_str());
        const int status = RunInChild([&] {
            return ini.HasSection("LoadReg") || ini.GetInt("Common", "i2c_adr0", -1, 16) != -1 ? 1
                                                                                               : 0;
        });
        EXPECT_EQ(status, 0) << name;
    }
}

}  // namespace

#include "files/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#if !defined(_WIN32)
#include "tests/files/child_run.h"
#endif

namespace {

namespace fs = std::filesystem;

// Each case runs with the new file unnamed until complete, and with the named one that stands
// in where unnamed files are not supported.
class ReplaceFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("replace_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(GetParam()));
        RemoveAll();
        fs::create_directories(dir_);
    }
    void TearDown() override { RemoveAll(); }

    // A read-only file is not removed on Windows: made writable first.
    void RemoveAll() const {
        if (!fs::exists(dir_)) {
            return;
        }
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_)) {
            if (fs::is_regular_file(entry.symlink_status())) {
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
            }
        }
        fs::remove_all(dir_);
    }

    FileWriteStatus Replace(const std::string& path, std::string_view bytes,
                            std::string* reason = nullptr) const {
        return GetParam() ? ReplaceWholeFileThroughNamedFile(path, bytes, reason)
                          : ReplaceWholeFile(path, bytes, reason);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in the folder: what a save leaves behind.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir_;
};

TEST_P(ReplaceFileTest, MakesOrReplacesTheFileWholeAndKeepsItsPermissions) {
    EXPECT_EQ(Replace(Path("a.pvreg"), "first"), FileWriteStatus::Ok);
    EXPECT_EQ(Read("a.pvreg"), "first");
    fs::permissions(Path("a.pvreg"), fs::perms::owner_read | fs::perms::owner_write);
    const std::string image(512, '\0');
    EXPECT_EQ(Replace(Path("a.pvreg"), image), FileWriteStatus::Ok);
    EXPECT_EQ(Read("a.pvreg"), image);
#if !defined(_WIN32)  // where permission bits are more than a read-only mark
    EXPECT_EQ(fs::status(Path("a.pvreg")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(Replace(Path("a.pvreg"), ""), FileWriteStatus::Ok);
    EXPECT_EQ(fs::file_size(Path("a.pvreg")), 0u);
    // Nothing beside it.
    EXPECT_EQ(Names(), std::set<std::string>{"a.pvreg"});
}

TEST_P(ReplaceFileTest, ARegularFileMadeReadOnlyIsRefusedAndKeepsItsBytes) {
    Write("kept.pvreg", "old bytes");
    fs::permissions(Path("kept.pvreg"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string reason;
    EXPECT_EQ(Replace(Path("kept.pvreg"), "new", &reason), FileWriteStatus::CreateFailed);
    EXPECT_EQ(FileWriteStatusText(FileWriteStatus::CreateFailed),
              std::string("Create file failed"));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Read("kept.pvreg"), "old bytes");
    EXPECT_EQ(Names(), std::set<std::string>{"kept.pvreg"});
}

#if !defined(_WIN32)
// Links and FIFOs are POSIX's.
TEST_P(ReplaceFileTest, ASymlinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(Path("real"));
    Write("real/target.pvreg", "old");
    // A relative link, a link to that link, and one whose target is not there yet.
    fs::create_symlink("real/target.pvreg", Path("link.pvreg"));
    fs::create_symlink(Path("link.pvreg"), Path("link2.pvreg"));
    fs::create_symlink("real/new.pvreg", Path("dangling.pvreg"));
    EXPECT_EQ(Replace(Path("link.pvreg"), "through"), FileWriteStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(Path("link.pvreg")));
    EXPECT_EQ(Read("real/target.pvreg"), "through");
    EXPECT_EQ(Replace(Path("link2.pvreg"), "twice"), FileWriteStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(Path("link2.pvreg")));
    EXPECT_EQ(Read("real/target.pvreg"), "twice");
    EXPECT_EQ(Replace(Path("dangling.pvreg"), "made"), FileWriteStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(Path("dangling.pvreg")));
    EXPECT_EQ(Read("real/new.pvreg"), "made");
    EXPECT_EQ(Names(),
              (std::set<std::string>{"real", "link.pvreg", "link2.pvreg", "dangling.pvreg"}));
    // A loop of links leads to no file.
    fs::create_symlink("loop_b", Path("loop_a"));
    fs::create_symlink("loop_a", Path("loop_b"));
    EXPECT_EQ(Replace(Path("loop_a"), "x"), FileWriteStatus::CreateFailed);
}

TEST_P(ReplaceFileTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink("fifo", Path("link_to_fifo"));
    for (const char* name : {"fifo", "folder", "link_to_fifo"}) {
        // Opened for writing, a FIFO waits for a reader that never comes.
        const int status = RunInChild(
            [&] { return Replace(Path(name), "bytes") == FileWriteStatus::CreateFailed ? 0 : 1; });
        EXPECT_EQ(status, 0) << name;
    }
    EXPECT_EQ(fs::status(Path("fifo")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_TRUE(fs::is_symlink(Path("link_to_fifo")));
    EXPECT_EQ(Names(), (std::set<std::string>{"fifo", "folder", "link_to_fifo"}));
}

#endif

TEST_P(ReplaceFileTest, WhereNoFileCanBeMadeNothingIsLeft) {
    EXPECT_EQ(Replace(Path("no/such/folder/x.pvreg"), "x"), FileWriteStatus::CreateFailed);
    EXPECT_EQ(Replace("", "x"), FileWriteStatus::CreateFailed);
#if !defined(_WIN32)
    if (::geteuid() != 0) {  // root writes in any folder
        Write("kept", "old");
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(Replace(Path("kept"), "new"), FileWriteStatus::CreateFailed);
        EXPECT_EQ(Replace(Path("made"), "new"), FileWriteStatus::CreateFailed);
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(Read("kept"), "old");
        EXPECT_EQ(Names(), std::set<std::string>{"kept"});
    }
#endif
}

// A save ended half-way where files cannot be made without a name leaves its new file under
// one name per target; the next save of that target takes it away.
TEST_P(ReplaceFileTest, TheNextSaveCleansUpAnInterruptedOne) {
    Write("a.pvreg", "old");
    Write(".a.pvreg.pvtool-new", "half of an ima");
    EXPECT_EQ(Replace(Path("a.pvreg"), "whole"), FileWriteStatus::Ok);
    EXPECT_EQ(Read("a.pvreg"), "whole");
    EXPECT_EQ(Names(), std::set<std::string>{"a.pvreg"});
}

INSTANTIATE_TEST_SUITE_P(NewFile, ReplaceFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Named" : "Unnamed";
                         });

}  // namespace

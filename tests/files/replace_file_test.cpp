#include "files/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#if !defined(_WIN32)
#include <sys/file.h>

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

// A save ended half-way leaves its new file under a name of its own; the next save in that
// folder takes it away (and the one fixed name earlier versions left), but not the new file of
// a save still running, which holds its lock, nor a file of the user's.
TEST_P(ReplaceFileTest, TheNextSaveCleansUpAnInterruptedOne) {
    Write("a.pvreg", "old");
    Write(".a.pvreg.pvtool-new", "half of an ima");
    Write(".b.csv.pvtool-new-k3j9x0qa", "half of a table");
    Write(".a.pvreg.pvtool-newer", "the user's");
    Write(".c.pvtool-new-short", "the user's");
#if !defined(_WIN32)
    Write(".a.pvreg.pvtool-new-inflight", "being written");
    const int running = ::open(Path(".a.pvreg.pvtool-new-inflight").c_str(), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
#endif
    EXPECT_EQ(Replace(Path("a.pvreg"), "whole"), FileWriteStatus::Ok);
    EXPECT_EQ(Read("a.pvreg"), "whole");
    std::set<std::string> kept{"a.pvreg", ".a.pvreg.pvtool-newer", ".c.pvtool-new-short"};
#if !defined(_WIN32)
    kept.insert(".a.pvreg.pvtool-new-inflight");
    ::close(running);
#endif
    EXPECT_EQ(Names(), kept);
}

#if !defined(_WIN32)
// The step a child process is ended at; the hook runs in that child only.
SaveStep g_endAt = SaveStep::Created;
void EndHere(SaveStep step, const std::string&) {
    if (step == g_endAt) {
        ::_exit(7);
    }
}

struct EndedSave {
    const char* name;
    SaveStep step;
    const char* left;  // what the target holds after the end
};

// Ended at each step (as by a kill), a save leaves the old file or the whole new one, and the
// next save leaves nothing beside its target.
TEST_P(ReplaceFileTest, ASaveEndedAtAnyStepLeavesNothingAfterTheNextSave) {
    const EndedSave cases[] = {
        {"created", SaveStep::Created, "old"},
        {"written", SaveStep::Written, "old"},
        {"named", SaveStep::Named, "old"},
        {"placed", SaveStep::Placed, "new"},
    };
    for (const EndedSave& c : cases) {
        Write("a.pvreg", "old");
        g_endAt = c.step;
        const int status = RunInChild([&] {
            SetSaveStepHook(EndHere);
            Replace(Path("a.pvreg"), "new");
            return 0;
        });
        EXPECT_EQ(status, 7) << c.name;
        EXPECT_EQ(Read("a.pvreg"), c.left) << c.name;
        EXPECT_EQ(Replace(Path("a.pvreg"), "next"), FileWriteStatus::Ok) << c.name;
        EXPECT_EQ(Read("a.pvreg"), "next");
        EXPECT_EQ(Names(), std::set<std::string>{"a.pvreg"}) << c.name;
    }
}

TEST_P(ReplaceFileTest, TheTargetKeepsItsModeAndOwner) {
    Write("owned.csv", "old");
    ASSERT_EQ(::chmod(Path("owned.csv").c_str(), 0640), 0);
    // Another owner and group only root may give; a user keeps what the file had.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(Path("owned.csv").c_str(), 4321, 4322), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(Path("owned.csv").c_str(), &before), 0);
    EXPECT_EQ(Replace(Path("owned.csv"), "new"), FileWriteStatus::Ok);
    struct stat after {};
    ASSERT_EQ(::stat(Path("owned.csv").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file, not the old one written over
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) {
        EXPECT_EQ(after.st_uid, 4321u);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(NewFile, ReplaceFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Named" : "Unnamed";
                         });

// --- saves of more than one file, and files of their own ----------------------------------

class SaveTogetherTest : public ReplaceFileTest {};

#if !defined(_WIN32)
// A picture and its data: ended before the last rename, both stay old; the rename that
// finishes the save is the picture's, so a new picture never stands beside old data.
TEST_P(SaveTogetherTest, APairIsBothOldOrBothNew) {
    for (const SaveStep step : {SaveStep::Created, SaveStep::Written, SaveStep::Named}) {
        Write("chart.csv", "old data");
        Write("chart.png", "old picture");
        g_endAt = step;
        EXPECT_EQ(RunInChild([&] {
                      SetSaveStepHook(EndHere);
                      size_t failed = 0;
                      ReplaceFilesTogether(
                          {{Path("chart.csv"), "new data"}, {Path("chart.png"), "new picture"}},
                          &failed);
                      return 0;
                  }),
                  7);
        EXPECT_EQ(Read("chart.csv"), "old data");
        EXPECT_EQ(Read("chart.png"), "old picture");
    }
    size_t failed = 9;
    EXPECT_EQ(ReplaceFilesTogether(
                  {{Path("chart.csv"), "new data"}, {Path("chart.png"), "new picture"}}, &failed),
              FileWriteStatus::Ok);
    EXPECT_EQ(Read("chart.csv"), "new data");
    EXPECT_EQ(Read("chart.png"), "new picture");
    EXPECT_EQ(Names(), (std::set<std::string>{"chart.csv", "chart.png"}));
}

// Every new file is written before the first rename: one that cannot be written leaves both.
TEST_P(SaveTogetherTest, OneRefusedFileLeavesTheOtherAsItWas) {
    Write("chart.csv", "old data");
    ASSERT_EQ(::mkfifo(Path("chart.png").c_str(), 0600), 0);
    size_t failed = 9;
    std::string reason;
    EXPECT_EQ(
        ReplaceFilesTogether({{Path("chart.csv"), "new data"}, {Path("chart.png"), "new picture"}},
                             &failed, &reason),
        FileWriteStatus::CreateFailed);
    EXPECT_EQ(failed, 1u);
    EXPECT_EQ(reason.rfind(Path("chart.png") + ": ", 0), 0u) << reason;
    EXPECT_EQ(Read("chart.csv"), "old data");
    EXPECT_EQ(Names(), (std::set<std::string>{"chart.csv", "chart.png"}));
}

// Another program takes the name between the look and the link.
void TakeTheName(SaveStep step, const std::string& path) {
    if (step == SaveStep::Written) {
        std::ofstream(path) << "taken meanwhile";
    }
}
#endif

TEST_P(SaveTogetherTest, NumberedFilesNeverReplaceOne) {
    std::vector<FileToWrite> first{{Path("0307_142501_snr.csv"), "first"}};
    size_t failed = 9;
    ASSERT_EQ(WriteNumberedFiles(&first, &failed), FileWriteStatus::Ok);
    EXPECT_EQ(first[0].path, Path("0307_142501_snr.csv"));
    std::vector<FileToWrite> second{{Path("0307_142501_snr.csv"), "second"}};
    ASSERT_EQ(WriteNumberedFiles(&second, &failed), FileWriteStatus::Ok);
    EXPECT_EQ(second[0].path, Path("0307_142501_snr_2.csv"));
    EXPECT_EQ(Read("0307_142501_snr.csv"), "first");
    EXPECT_EQ(Read("0307_142501_snr_2.csv"), "second");
    // A pair takes the first number free for both: _3 is taken for the picture only.
    Write("chart_3.png", "someone's");
    Write("chart.csv", "someone's");
    std::vector<FileToWrite> pair{{Path("chart.csv"), "data"}, {Path("chart.png"), "picture"}};
    ASSERT_EQ(WriteNumberedFiles(&pair, &failed), FileWriteStatus::Ok);
    EXPECT_EQ(pair[0].path, Path("chart_2.csv"));
    EXPECT_EQ(pair[1].path, Path("chart_2.png"));
#if !defined(_WIN32)
    std::vector<FileToWrite> raced{{Path("raced.csv"), "mine"}};
    SetSaveStepHook(TakeTheName);
    const FileWriteStatus status = WriteNumberedFiles(&raced, &failed);
    SetSaveStepHook(nullptr);
    ASSERT_EQ(status, FileWriteStatus::Ok);
    EXPECT_EQ(raced[0].path, Path("raced_2.csv"));
    EXPECT_EQ(Read("raced.csv"), "taken meanwhile");
    EXPECT_EQ(Read("raced_2.csv"), "mine");
    // Something at the name that is no file is refused, not passed over.
    ASSERT_EQ(::mkfifo(Path("fifo.csv").c_str(), 0600), 0);
    std::vector<FileToWrite> fifo{{Path("fifo.csv"), "x"}};
    EXPECT_EQ(WriteNumberedFiles(&fifo, &failed), FileWriteStatus::CreateFailed);
    EXPECT_FALSE(fs::exists(Path("fifo_2.csv")));
#endif
    for (const std::string& name : Names()) {
        EXPECT_EQ(name.find(".pvtool-new"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, SaveTogetherTest, ::testing::Values(false));

}  // namespace

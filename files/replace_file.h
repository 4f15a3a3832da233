#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class FileWriteStatus {
    Ok,
    CreateFailed,  // the target may not be written, is no regular file, or nothing could be
                   // made beside it
    WriteFailed,   // writing, flushing or putting the new file in place failed
};

// What the user is told: "Create file failed", "Failed to write file."; empty for Ok.
const char* FileWriteStatusText(FileWriteStatus status);

// Replaces the file at path with bytes, whole or not at all:
// - a symlink is followed, and its target replaced (the link stays a link);
// - an existing target that may not be written (no write permission, or none of its write bits
//   set, as a file made read-only is) or that is no regular file (a FIFO, a device, a folder)
//   is refused and left as it was, without opening it;
// - the bytes go to a new file in the target's folder, which is flushed to the disk and only
//   then renamed over the target; a target that exists keeps its permissions and, where the
//   system lets us, its owner and group;
// - the new file has no name until it is complete (O_TMPFILE on Linux); then, for the rename,
//   a name of its own, ".<name>.pvtool-new-<8 letters>", so saves of one file from two
//   programs never meet. Where unnamed files are not supported it has that name from the
//   start. A save killed before its rename leaves that file; the next save in the folder
//   removes it (a new file is locked while its save runs, so one in use stays).
// reason, when given, gets the path and the system's text for a failure.
FileWriteStatus ReplaceWholeFile(const std::string& path, std::string_view bytes,
                                 std::string* reason = nullptr);
// The same with the named new file always: what runs where unnamed files are not supported.
FileWriteStatus ReplaceWholeFileThroughNamedFile(const std::string& path, std::string_view bytes,
                                                 std::string* reason = nullptr);

struct FileToWrite {
    std::string path;
    std::string_view bytes;
};

// Replaces several files as one save: every new file is written and flushed first, and only
// then are they renamed over their targets, in the order given; a failure before the first
// rename leaves every target as it was. *failed gets the index of the file that failed.
FileWriteStatus ReplaceFilesTogether(const std::vector<FileToWrite>& files, size_t* failed,
                                     std::string* reason = nullptr);

// Saves new files under names of their own, never replacing one: the first number n (1 for the
// names as given, then 2, 3, ... up to kMaxNameNumber, see NumberedName) for which no file has
// any of the names; the names are taken with one link each, which fails on a name another
// program took meanwhile, so two saves in the same second get two numbers. Each path is
// changed to the name taken. *failed gets the index of the file that failed.
FileWriteStatus WriteNumberedFiles(std::vector<FileToWrite>* files, size_t* failed,
                                   std::string* reason = nullptr);

// A save under names the user chose: a chosen file that exists is replaced (the file dialog
// asked about it), together with the others; one that does not is made as a file of its own
// (WriteNumberedFiles), so a file another window or program saved meanwhile under that name is
// never replaced. The chosen file is the last of files; each path becomes the name taken.
FileWriteStatus SaveChosenFiles(std::vector<FileToWrite>* files, size_t* failed,
                                std::string* reason = nullptr);

// The steps of a save, for tests that end the program at each one.
enum class SaveStep {
    Created,  // the new file exists (unnamed, where it can be)
    Written,  // its bytes are flushed
    Named,    // it has its temporary name
    Placed,   // it stands at the target (for WriteNumberedFiles, at the name taken)
};
// Called at each step with the target's path; nullptr (the default) calls nothing.
using SaveStepHook = void (*)(SaveStep step, const std::string& path);
void SetSaveStepHook(SaveStepHook hook);

#pragma once

#include <string>
#include <string_view>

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
//   then put in the target's place; a target that exists keeps its permissions;
// - the new file has no name until it is complete (O_TMPFILE on Linux), so a process killed
//   meanwhile leaves nothing behind. Where that is not supported it is ".<name>.pvtool-new"
//   beside the target, which the next save of that target replaces.
// reason, when given, gets the system's text for a failure.
FileWriteStatus ReplaceWholeFile(const std::string& path, std::string_view bytes,
                                 std::string* reason = nullptr);
// The same with the named new file always: what runs where unnamed files are not supported.
FileWriteStatus ReplaceWholeFileThroughNamedFile(const std::string& path, std::string_view bytes,
                                                 std::string* reason = nullptr);

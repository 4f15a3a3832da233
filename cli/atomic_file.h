#pragma once

#include <cstddef>
#include <string>

enum class AtomicWriteStatus {
    Ok,
    CreateFailed,  // no file could be made beside the target
    WriteFailed,   // writing, flushing or the final rename failed
};

// Replaces the file at path with the bytes, or leaves it as it was: the bytes go into a new
// file beside it, which is flushed to the disk and then renamed over the target. A target that
// exists keeps its permissions. On failure the new file is removed again.
AtomicWriteStatus WriteFileAtomically(const std::string& path, const void* data, size_t size);

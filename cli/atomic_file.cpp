/*
 * Replaces a file's contents by writing a temporary file beside it and renaming that over the
 * target, so the target's name does not lead to half-written data. Small wrappers give Windows and
 * POSIX one set of calls, which WriteFileAtomically makes in a fixed order: create, write, flush,
 * close, rename, flush the folder.
 */
#include "cli/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "link/format_text.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
int OpenNew(const std::string& path) {
    // _O_EXCL fails on an existing name, which the retry loop relies on; _O_BINARY keeps line
    // feeds unchanged.
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
int WriteSome(int fd, const char* data, size_t size) {
    return _write(fd, data, static_cast<unsigned>(size));
}
int Flush(int fd) {
    return _commit(fd);
}
int CloseFile(int fd) {
    return _close(fd);
}
int ProcessId() {
    return _getpid();
}
bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
// Nothing to do here: MOVEFILE_WRITE_THROUGH already makes the move wait for the disk.
void FlushFolder(const fs::path&) {}
#else
int OpenNew(const std::string& path) {
    // 0666 less the umask, as any new file of the user's.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t WriteSome(int fd, const char* data, size_t size) {
    return ::write(fd, data, size);
}
int Flush(int fd) {
    return ::fsync(fd);
}
int CloseFile(int fd) {
    return ::close(fd);
}
int ProcessId() {
    return static_cast<int>(::getpid());
}
bool RenameOver(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    return !error;
}
// The rename itself reaches the disk only with the folder's entry.
void FlushFolder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

}  // namespace

AtomicWriteStatus WriteFileAtomically(const std::string& path, const void* data, size_t size) {
    static std::atomic<int> serial{0};
    const fs::path target(path);
    std::string temporary;
    int fd = -1;
    // A name nobody else uses: the process and a count, tried until one is free.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Extending the full path keeps the file in the target's folder, as a rename cannot cross
        // file systems. Process 812 with count 0 turns "a.cfg" into "a.cfg.812-0.tmp".
        temporary = path + FormatText(".%d-%d.tmp", ProcessId(), serial++);
        fd = OpenNew(temporary);
        // Only a taken name is worth another try.
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return AtomicWriteStatus::CreateFailed;
    }
    std::error_code error;
    const fs::file_status existing = fs::status(target, error);
    if (!error && fs::is_regular_file(existing)) {
        fs::permissions(temporary, existing.permissions(), error);
    }

    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    for (size_t done = 0; ok && done < size;) {
        const auto n = WriteSome(fd, bytes + done, size - done);
        if (n > 0) {
            // A write may take fewer bytes than asked, so the next one starts after those.
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    // Flushed before the rename, or the new name could reach the disk ahead of its data.
    ok = ok && Flush(fd) == 0;
    // CloseFile comes first in the condition so that the descriptor is closed even after a failed
    // write.
    ok = CloseFile(fd) == 0 && ok;
    ok = ok && RenameOver(temporary, path);
    if (!ok) {
        fs::remove(temporary, error);
        return AtomicWriteStatus::WriteFailed;
    }
    FlushFolder(target.parent_path());
    return AtomicWriteStatus::Ok;
}

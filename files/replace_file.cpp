#include "files/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// The folder and the name of a path, split at its last separator.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
#if defined(_WIN32)
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos) {
        folder->clear();
        *name = path;
    } else {
        *folder = path.substr(0, slash + 1);
        *name = path.substr(slash + 1);
    }
}

// A failure with the system's reason for it.
FileWriteStatus Failed(FileWriteStatus status, int error, std::string* reason) {
    if (reason != nullptr) {
        *reason = std::strerror(error != 0 ? error : EIO);
    }
    return status;
}

#if defined(_WIN32)

FileWriteStatus Replace(const std::string& target, std::string_view bytes, bool,
                        std::string* reason) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Failed(FileWriteStatus::CreateFailed, EISDIR, reason);
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return Failed(FileWriteStatus::CreateFailed, EACCES, reason);
        }
        struct _stat64 info {};
        if (_stat64(target.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFREG) {
            return Failed(FileWriteStatus::CreateFailed, EINVAL, reason);
        }
    }
    std::string folder;
    std::string name;
    SplitPath(target, &folder, &name);
    const std::string temporary = folder + "." + name + ".pvtool-new";
    // What an earlier save left when it was ended half-way.
    _unlink(temporary.c_str());
    const int fd =
        _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return Failed(FileWriteStatus::CreateFailed, errno, reason);
    }
    bool ok = true;
    int error = 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const size_t chunk = bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done;
        const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(chunk));
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            error = errno;
            ok = false;
        }
    }
    if (ok && _commit(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (_close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && MoveFileExA(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error = EACCES;
        ok = false;
    }
    if (!ok) {
        _unlink(temporary.c_str());
        return Failed(FileWriteStatus::WriteFailed, error, reason);
    }
    return FileWriteStatus::Ok;
}

#else

// The file a chain of symlinks ends at (which need not exist yet), or false on a loop.
bool FollowLinks(const std::string& path, std::string* target) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *target = current;
            return true;
        }
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty() || link[0] != '/') {
            std::string folder;
            std::string name;
            SplitPath(current, &folder, &name);
            link = folder + link;
        }
        current = link;
    }
    errno = ELOOP;
    return false;
}

bool WriteAll(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
    }
    return true;
}

// Writes, gives the target's permissions and flushes; the descriptor stays open.
bool FillAndFlush(int fd, std::string_view bytes, const struct stat* existing) {
    if (existing != nullptr && ::fchmod(fd, existing->st_mode & 07777) != 0) {
        return false;
    }
    return WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

// The rename reaches the disk only with the folder's entry.
void FlushFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// An unnamed file in the folder, given the name temporary once complete. -1 when the file
// system (or the kernel) has no unnamed files, or they cannot be named here: the caller then
// writes a named one. Other failures come back as a status.
int WriteUnnamed(const std::string& folder, const std::string& temporary, std::string_view bytes,
                 const struct stat* existing, FileWriteStatus* status, int* error) {
#if defined(O_TMPFILE)
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
            return -1;
        }
        *status = FileWriteStatus::CreateFailed;
        *error = errno;
        return 0;
    }
    if (!FillAndFlush(fd, bytes, existing)) {
        *status = FileWriteStatus::WriteFailed;
        *error = errno;
        ::close(fd);
        return 0;
    }
    // Naming an open file needs /proc (or, with AT_EMPTY_PATH, a privilege): tried both ways.
    ::unlink(temporary.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool named =
        ::linkat(fd, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH) == 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const int linkError = errno;
    ::close(fd);
    if (!named) {
        if (linkError == ENOENT || linkError == EPERM || linkError == EXDEV) {
            return -1;
        }
        *status = FileWriteStatus::WriteFailed;
        *error = linkError;
        return 0;
    }
    *status = FileWriteStatus::Ok;
    return 1;
#else
    (void)folder;
    (void)temporary;
    (void)bytes;
    (void)existing;
    (void)status;
    (void)error;
    return -1;
#endif
}

FileWriteStatus WriteNamed(const std::string& temporary, std::string_view bytes,
                           const struct stat* existing, int* error) {
    // What an earlier save left when it was ended half-way.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return FileWriteStatus::CreateFailed;
    }
    const bool ok = FillAndFlush(fd, bytes, existing);
    *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ::unlink(temporary.c_str());
        return FileWriteStatus::WriteFailed;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return FileWriteStatus::WriteFailed;
    }
    return FileWriteStatus::Ok;
}

FileWriteStatus Replace(const std::string& path, std::string_view bytes, bool unnamed,
                        std::string* reason) {
    std::string target;
    if (!FollowLinks(path, &target)) {
        return Failed(FileWriteStatus::CreateFailed, errno, reason);
    }
    // The target is looked at, never opened: opening a FIFO would wait for a reader.
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            return Failed(FileWriteStatus::CreateFailed,
                          S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, reason);
        }
        // A file made read-only stays so, even for a user whom the permissions do not bind.
        if (::access(target.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0) {
            return Failed(FileWriteStatus::CreateFailed, EACCES, reason);
        }
    }
    std::string folder;
    std::string name;
    SplitPath(target, &folder, &name);
    const std::string temporary = folder + "." + name + ".pvtool-new";
    FileWriteStatus status = FileWriteStatus::Ok;
    int error = 0;
    if (!unnamed ||
        WriteUnnamed(folder, temporary, bytes, exists ? &existing : nullptr, &status, &error) < 0) {
        status = WriteNamed(temporary, bytes, exists ? &existing : nullptr, &error);
    }
    if (status != FileWriteStatus::Ok) {
        return Failed(status, error, reason);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return Failed(FileWriteStatus::WriteFailed, error, reason);
    }
    FlushFolder(folder);
    return FileWriteStatus::Ok;
}

#endif

}  // namespace

const char* FileWriteStatusText(FileWriteStatus status) {
    switch (status) {
        case FileWriteStatus::CreateFailed:
            return "Create file failed";
        case FileWriteStatus::WriteFailed:
            return "Failed to write file.";
        case FileWriteStatus::Ok:
            break;
    }
    return "";
}

FileWriteStatus ReplaceWholeFile(const std::string& path, std::string_view bytes,
                                 std::string* reason) {
    if (path.empty()) {
        return Failed(FileWriteStatus::CreateFailed, ENOENT, reason);
    }
    return Replace(path, bytes, true, reason);
}

FileWriteStatus ReplaceWholeFileThroughNamedFile(const std::string& path, std::string_view bytes,
                                                 std::string* reason) {
    if (path.empty()) {
        return Failed(FileWriteStatus::CreateFailed, ENOENT, reason);
    }
    return Replace(path, bytes, false, reason);
}

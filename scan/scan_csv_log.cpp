#include "scan/scan_csv_log.h"

#include <cerrno>
#include <cstring>

#include "files/file_names.h"
#include "files/regular_file_reader.h"
#include "link/format_text.h"

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The locked byte lies far past any log's end, so the lock keeps no reader or writer out of
// the data (other programs may read and write the log meanwhile).
OVERLAPPED LockPlace() {
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

HANDLE FileHandle(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}
#endif

#ifndef _WIN32
// The file for appending, created when missing; a FIFO or a device is refused at the open,
// which O_NONBLOCK keeps from waiting for a reader.
std::FILE* OpenForAppending(const std::string& path, std::string* why) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader.
        *why = errno == ENXIO    ? "is a FIFO"
               : errno == EISDIR ? "is a folder"
                                 : std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (const char* what = NotRegularText(info.st_mode)) {
        *why = what;
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "ab");
    if (file == nullptr) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}
#endif

}  // namespace

bool ScanCsvLog::Open(const std::string& path, std::string* reason) {
    Close();
    // The same file again still holds the cut line's start.
    lineCut_ = lineCut_ && path == path_;
    path_ = path;
    std::string why;
    // Binary: the lines carry their own CR LF.
#ifdef _WIN32
    file_ = _fsopen(path.c_str(), "ab", _SH_DENYNO);
    if (file_ == nullptr) {
        why = std::strerror(errno);
    }
#else
    file_ = OpenForAppending(path, &why);
#endif
    if (file_ == nullptr && reason != nullptr) {
        *reason = path + ": " + why;
    }
    return file_ != nullptr;
}

bool ScanCsvLog::OpenUnshared(const std::string& name, std::string* reason) {
    for (int number = 1; number <= kMaxNameNumber; ++number) {
        if (!Open(NumberedName(name, number), reason)) {
            return false;
        }
        if (Lock() != 0) {
            return true;  // ours, or a file system without locks: the name as it is
        }
        Close();
    }
    return false;
}

int ScanCsvLog::Lock() {
#ifdef _WIN32
    OVERLAPPED place = LockPlace();
    if (LockFileEx(FileHandle(file_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &place)) {
        locked_ = true;
        return 1;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? 0 : -1;
#else
    // flock, not fcntl: its lock belongs to the open file, so two logs of one process exclude
    // each other as well.
    if (::flock(fileno(file_), LOCK_EX | LOCK_NB) == 0) {
        locked_ = true;
        return 1;
    }
    return errno == EWOULDBLOCK ? 0 : -1;
#endif
}

void ScanCsvLog::Unlock() {
    if (!locked_) {
        return;
    }
    locked_ = false;
#ifdef _WIN32
    OVERLAPPED place = LockPlace();
    UnlockFileEx(FileHandle(file_), 0, 1, 0, &place);
#endif
    // Elsewhere the lock goes with the file's closing.
}

void ScanCsvLog::Close() {
    if (file_ != nullptr) {
        Unlock();
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool ScanCsvLog::WriteLine(const std::string& line, std::string* reason) {
    if (file_ == nullptr) {
        return true;
    }
    // A failed write (a full disk) may have left the start of its line in the file: the next
    // line goes on a line of its own rather than finishing that one.
    const std::string text = lineCut_ ? "\r\n" + line : line;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    const bool flushed = std::fflush(file_) == 0;
    if (written && flushed) {
        lineCut_ = false;
        return true;
    }
    const int error = errno;
    std::clearerr(file_);
    lineCut_ = true;
    if (!failedThisRun_) {
        failedThisRun_ = true;
        *reason = FormatText("Failed to write %s: %s", path_.c_str(),
                             error != 0 ? std::strerror(error) : "unknown error");
    }
    return false;
}

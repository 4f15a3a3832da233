#include "files/regular_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

const char* NotRegularText(unsigned mode) {
#if defined(_WIN32)
    if ((mode & _S_IFMT) == _S_IFDIR) {
        return "is a folder";
    }
    return (mode & _S_IFMT) == _S_IFREG ? nullptr : "is no regular file";
#else
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device";
    }
    return S_ISSOCK(mode) ? "is a socket" : "is no regular file";
#endif
}

namespace {

#if defined(_WIN32)
// Windows has no FIFOs at a path; the open needs no care beyond binary mode.
int OpenForReading(const char* path) {
    return ::_open(path, _O_RDONLY | _O_BINARY);
}
// Empty for a regular file, else what it is.
const char* WhatIsNotRegular(int fd, int64_t* size, int* error) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0) {
        *error = errno;
        return "";
    }
    if (const char* what = NotRegularText(info.st_mode)) {
        return what;
    }
    *size = info.st_size;
    return nullptr;
}
long ReadSome(int fd, void* buffer, size_t count) {
    return ::_read(fd, buffer, static_cast<unsigned>(count > 0x40000000 ? 0x40000000 : count));
}
void CloseFd(int fd) {
    ::_close(fd);
}
#else
int OpenForReading(const char* path) {
    // O_NONBLOCK: a FIFO opens at once (and is then refused) instead of waiting for a writer.
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
// nullptr for a regular file, else what it is ("" when fstat failed, with *error set).
const char* WhatIsNotRegular(int fd, int64_t* size, int* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        return "";
    }
    if (const char* what = NotRegularText(info.st_mode)) {
        return what;
    }
    *size = static_cast<int64_t>(info.st_size);
    // Regular files never block; the flag is dropped all the same so reads are plain ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return nullptr;
}
ssize_t ReadSome(int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
}
void CloseFd(int fd) {
    ::close(fd);
}
#endif

void Tell(std::string* reason, const std::string& path, const std::string& why) {
    if (reason != nullptr) {
        *reason = path + ": " + why;
    }
}

}  // namespace

RegularFileReader::~RegularFileReader() {
    Close();
}

bool RegularFileReader::Open(const std::string& path, std::string* reason) {
    Close();
    if (path.empty()) {
        Tell(reason, path, std::strerror(ENOENT));
        return false;
    }
    const int fd = OpenForReading(path.c_str());
    if (fd < 0) {
        Tell(reason, path, std::strerror(errno));
        return false;
    }
    int64_t size = 0;
    int error = 0;
    if (const char* what = WhatIsNotRegular(fd, &size, &error)) {
        CloseFd(fd);
        Tell(reason, path, *what != '\0' ? what : std::strerror(error));
        return false;
    }
    fd_ = fd;
    size_ = size;
    return true;
}

size_t RegularFileReader::Read(void* buffer, size_t count) {
    if (fd_ < 0) {
        return 0;
    }
    char* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const auto n = ReadSome(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed_ = n < 0;
            error_ = n < 0 ? errno : 0;
            break;
        }
    }
    return done;
}

std::string RegularFileReader::failure() const {
    return failed_ ? std::strerror(error_ != 0 ? error_ : EIO) : std::string();
}

void RegularFileReader::Close() {
    if (fd_ >= 0) {
        CloseFd(fd_);
        fd_ = -1;
    }
    size_ = 0;
    failed_ = false;
    error_ = 0;
}

std::string TooLargeText(const std::string& path, int64_t size, int64_t limit) {
    return path + ": is " + std::to_string(size) + " bytes, more than the limit of " +
           std::to_string(limit);
}

bool ReadRegularFile(const std::string& path, std::string* contents, int64_t limit,
                     std::string* reason) {
    contents->clear();
    RegularFileReader file;
    if (!file.Open(path, reason)) {
        return false;
    }
    if (file.size() > limit) {
        if (reason != nullptr) {
            *reason = TooLargeText(path, file.size(), limit);
        }
        return false;
    }
    // The length seen at the open is a hint: a file that grows meanwhile (or one that says it
    // is empty, as /proc's do) is read to its end, as far as the limit and one byte more.
    const auto cap = static_cast<size_t>(limit) + 1;
    std::string read;
    read.resize(std::min(static_cast<size_t>(std::max<int64_t>(file.size(), 0)) + 1, cap));
    size_t used = 0;
    for (;;) {
        used += file.Read(read.data() + used, read.size() - used);
        if (file.failed()) {
            Tell(reason, path, file.failure());
            return false;
        }
        if (used < read.size()) {
            break;
        }
        if (read.size() >= cap) {
            Tell(reason, path, "holds more than the limit of " + std::to_string(limit) + " bytes");
            return false;
        }
        read.resize(std::min(read.size() * 2, cap));
    }
    read.resize(used);
    *contents = std::move(read);
    return true;
}

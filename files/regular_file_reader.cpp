#include "files/regular_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <utility>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// Windows has no FIFOs at a path; the open needs no care beyond binary mode.
int OpenForReading(const char* path) {
    return ::_open(path, _O_RDONLY | _O_BINARY);
}
bool IsRegular(int fd, int64_t* size) {
    struct _stat64 info {};
    if (::_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        return false;
    }
    *size = info.st_size;
    return true;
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
bool IsRegular(int fd, int64_t* size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *size = static_cast<int64_t>(info.st_size);
    // Regular files never block; the flag is dropped all the same so reads are plain ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}
ssize_t ReadSome(int fd, void* buffer, size_t count) {
    return ::read(fd, buffer, count);
}
void CloseFd(int fd) {
    ::close(fd);
}
#endif

}  // namespace

RegularFileReader::~RegularFileReader() {
    Close();
}

bool RegularFileReader::Open(const std::string& path) {
    Close();
    if (path.empty()) {
        return false;
    }
    const int fd = OpenForReading(path.c_str());
    if (fd < 0) {
        return false;
    }
    int64_t size = 0;
    if (!IsRegular(fd, &size)) {
        CloseFd(fd);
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
            break;
        }
    }
    return done;
}

void RegularFileReader::Close() {
    if (fd_ >= 0) {
        CloseFd(fd_);
        fd_ = -1;
    }
    size_ = 0;
    failed_ = false;
}

bool ReadRegularFile(const std::string& path, std::string* contents) {
    contents->clear();
    RegularFileReader file;
    if (!file.Open(path)) {
        return false;
    }
    // The length seen at the open is a hint: a file that grows meanwhile is read to its end.
    std::string read;
    read.resize(static_cast<size_t>(file.size() > 0 ? file.size() : 0) + 1);
    size_t used = 0;
    for (;;) {
        const size_t n = file.Read(read.data() + used, read.size() - used);
        used += n;
        if (file.failed()) {
            return false;
        }
        if (used < read.size()) {
            break;
        }
        read.resize(read.size() * 2);
    }
    read.resize(used);
    *contents = std::move(read);
    return true;
}

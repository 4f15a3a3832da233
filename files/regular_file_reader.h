#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reads a file only when it is a regular file. A FIFO, a device or a folder is refused at the
// open, which never waits: opening a FIFO for reading would block until a writer came, and
// reading a device may never end. The check is made on what was opened, so a file swapped for
// a FIFO after a look at its name is refused as well.
class RegularFileReader {
public:
    RegularFileReader() = default;
    ~RegularFileReader();
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // False when the path is missing, cannot be read or is no regular file; reason, when
    // given, then gets the path and why ("is a folder", "is a FIFO", the system's text).
    bool Open(const std::string& path, std::string* reason = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    // The file's length when it was opened (what a sparse file claims, not what it holds).
    int64_t size() const { return size_; }
    // Reads up to count bytes from where the last read ended; fewer at the end of the file or
    // on a read error, which failed() then tells.
    size_t Read(void* buffer, size_t count);
    bool failed() const { return failed_; }
    // The system's text for the failed read.
    std::string failure() const;
    void Close();

private:
    int fd_ = -1;
    int64_t size_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// What a file of this st_mode is when it is no regular file: "is a folder", "is a FIFO", "is a
// device", "is a socket" or "is no regular file"; nullptr for a regular file.
const char* NotRegularText(unsigned mode);

// Upper bounds of the files the program reads whole: far above any real one, far below what
// would take the memory.
inline constexpr int64_t kIniFileLimit = 64 << 20;      // PVTool.ini and [LoadReg] files
inline constexpr int64_t kRegisterMapLimit = 64 << 20;  // register maps

// The whole of a regular file into contents. False, with contents empty, when it cannot be
// opened as one, a read fails, or it holds more than limit bytes (refused before reading when
// its length says so, a sparse file included); reason, when given, then gets the path and why.
bool ReadRegularFile(const std::string& path, std::string* contents, int64_t limit,
                     std::string* reason = nullptr);

// "PATH: is 1099511627776 bytes, more than the limit of 67108864": a file refused for its length.
std::string TooLargeText(const std::string& path, int64_t size, int64_t limit);

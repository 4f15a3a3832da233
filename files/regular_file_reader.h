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

    // False when the path is missing, cannot be read or is no regular file.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // The file's length when it was opened.
    int64_t size() const { return size_; }
    // Reads up to count bytes from where the last read ended; fewer at the end of the file or
    // on a read error, which failed() then tells.
    size_t Read(void* buffer, size_t count);
    bool failed() const { return failed_; }
    void Close();

private:
    int fd_ = -1;
    int64_t size_ = 0;
    bool failed_ = false;
};

// The whole of a regular file into contents. False, with contents empty, when it cannot be
// opened as one or a read fails.
bool ReadRegularFile(const std::string& path, std::string* contents);

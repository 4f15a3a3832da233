#pragma once

#include <cstdio>
#include <string>

// The open scan log file. It is opened for appending and never truncated, so reopening a file
// of the same name (within the same second) adds to it; other programs may read and write it
// meanwhile. Every line goes to the file at once (written and flushed).
class ScanCsvLog {
public:
    ScanCsvLog() = default;
    ~ScanCsvLog() { Close(); }
    ScanCsvLog(const ScanCsvLog&) = delete;
    ScanCsvLog& operator=(const ScanCsvLog&) = delete;

    // Closes any open file first; false when the file cannot be opened or is no regular file
    // (a FIFO is refused at once, never waited on), with the path and why in *reason.
    bool Open(const std::string& path, std::string* reason = nullptr);
    // As Open, but a name another log holds (in this program, another instance of it or
    // pvtool-cli: an advisory lock on the open file) gives way to "<stem>_2.csv",
    // "<stem>_3.csv", ...; path() is the name taken. So two logs started in the same second
    // never share a file.
    bool OpenUnshared(const std::string& name, std::string* reason = nullptr);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // A run starts: its first failing write is reported again.
    void BeginRun() { failedThisRun_ = false; }
    // Writes the line and flushes it; true when it is in the file. On the run's first failure
    // *reason gets the text to show for it: the file name and the system's reason; later
    // failures of the run leave it as it was, as they are not told again. A failure leaves the
    // file open for the next line, which starts on a line of its own (after a CR LF that ends
    // what the failed line left; an empty line when it left nothing).
    bool WriteLine(const std::string& line, std::string* reason);

private:
    // 1 locked, 0 held by another log, -1 the file system keeps no locks.
    int Lock();
    void Unlock();

    std::FILE* file_ = nullptr;
    std::string path_;
    bool locked_ = false;
    bool failedThisRun_ = false;
    bool lineCut_ = false;
};

#include "scan/scan_csv_log.h"

#include <cerrno>
#include <cstring>

#include "link/format_text.h"

#ifdef _WIN32
#include <share.h>
#endif

bool ScanCsvLog::Open(const std::string& path) {
    Close();
    // The same file again still holds the cut line's start.
    lineCut_ = lineCut_ && path == path_;
    path_ = path;
    // Binary: the lines carry their own CR LF.
#ifdef _WIN32
    file_ = _fsopen(path.c_str(), "ab", _SH_DENYNO);
#else
    file_ = std::fopen(path.c_str(), "ab");
#endif
    return file_ != nullptr;
}

void ScanCsvLog::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

std::optional<std::string> ScanCsvLog::WriteLine(const std::string& line) {
    if (file_ == nullptr) {
        return std::nullopt;
    }
    // A failed write (a full disk) may have left the start of its line in the file: the next
    // line goes on a line of its own rather than finishing that one.
    const std::string text = lineCut_ ? "\r\n" + line : line;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    const bool flushed = std::fflush(file_) == 0;
    if (written && flushed) {
        lineCut_ = false;
        return std::nullopt;
    }
    const int error = errno;
    std::clearerr(file_);
    lineCut_ = true;
    if (failedThisRun_) {
        return std::nullopt;
    }
    failedThisRun_ = true;
    return FormatText("Failed to write %s: %s", path_.c_str(),
                      error != 0 ? std::strerror(error) : "unknown error");
}

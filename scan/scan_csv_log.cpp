#include "scan_csv_log.h"

#include <cerrno>
#include <cstring>

#include "link/format_text.h"

#ifdef _WIN32
#include <share.h>
#endif

bool ScanCsvLog::Open(const std::string& path) {
    Close();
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
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
    const bool flushed = std::fflush(file_) == 0;
    if (written && flushed) {
        return std::nullopt;
    }
    const int error = errno;
    std::clearerr(file_);
    if (failedThisRun_) {
        return std::nullopt;
    }
    failedThisRun_ = true;
    return FormatText("Failed to write %s: %s", path_.c_str(),
                      error != 0 ? std::strerror(error) : "unknown error");
}

/*
 * Turns edits of a text file into touch and release calls. A poll first checks the time, then the
 * file's existence, size and modification time, and parses the file only if one of them changed.
 * The parsed touches are compared with those held from the last reading, so the callback hears
 * only differences.
 */
#include "sim/finger_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Accepts the text only if all of it is a number. Base 0 takes C notation: 0x2E is 46 and 010 is
// 8.
bool number(const std::string& text, long* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

void FingerFile::setPath(const std::string& path) {
    path_ = path;
    on_ = !path.empty();
    // Makes the next poll look at once, and with exists_ false a file that is there counts as
    // changed.
    looked_ = false;
    exists_ = false;
    held_.clear();
}

void FingerFile::poll(double nowMs, const Touch& touch) {
    // If the clock has gone back, as after a restart, the last look lies in the future and the
    // wait is skipped.
    if (!on_ || (looked_ && nowMs - lookedAt_ < PollMs && nowMs >= lookedAt_)) {
        return;
    }
    looked_ = true;
    lookedAt_ = nowMs;
    // With an error code these calls do not throw if the file vanishes between them.
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(path_, error);
    const std::uintmax_t size = exists ? std::filesystem::file_size(path_, error) : 0;
    const auto time =
        exists ? std::filesystem::last_write_time(path_, error) : std::filesystem::file_time_type{};
    if (exists == exists_ && size == size_ && time == time_) {
        return;
    }
    exists_ = exists;
    size_ = size;
    time_ = time;
    read(touch);
}

void FingerFile::read(const Touch& touch) {
    std::map<std::pair<int, int>, int> now;
    // A missing file yields no lines, so everything held is released below.
    std::ifstream file(path_);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t comment = line.find_first_of("#;");
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        std::string slaveText;
        std::string portText;
        std::string countsText;
        long slave = 0;
        long port = 0;
        long counts = 0;
        if (words >> slaveText >> portText >> countsText && number(slaveText, &slave) &&
            number(portText, &port) && number(countsText, &counts) && counts >= 0) {
            // When a port is listed twice, the later line wins.
            now[{static_cast<int>(slave), static_cast<int>(port)}] = static_cast<int>(counts);
        }
    }
    for (const auto& [key, counts] : held_) {
        if (now.find(key) == now.end()) {
            touch(key.first, key.second, 0);
        }
    }
    for (const auto& [key, counts] : now) {
        const auto before = held_.find(key);
        if (before == held_.end() || before->second != counts) {
            touch(key.first, key.second, counts);
        }
    }
    held_ = std::move(now);
}

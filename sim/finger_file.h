#ifndef PVSIM_FINGER_FILE_H
#define PVSIM_FINGER_FILE_H

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

// Touches held from a text file that someone edits while the bench runs: a finger on a
// simulated button, for a demo driven from a terminal. One touch per line,
//     <slave byte> <port> <counts>        e.g.  0x2E 3 250
// numbers in C notation, '#' or ';' starting a comment. The file is looked at on the host's
// writes, at most every PollMs of simulated time, and read again when its size or time
// changes; a port it no longer lists (or a file that is gone) is released.
class FingerFile {
public:
    static constexpr double PollMs = 50;
    // slave byte, port, counts (0 releases)
    using Touch = std::function<void(int slave, int port, int counts)>;

    // An empty path switches it off. Touches held before are forgotten, not released: the
    // bench they were held on is built afresh.
    void setPath(const std::string& path);
    void poll(double nowMs, const Touch& touch);

private:
    void read(const Touch& touch);

    std::filesystem::path path_;
    bool on_ = false;
    bool looked_ = false;
    double lookedAt_ = 0;
    bool exists_ = false;
    std::uintmax_t size_ = 0;
    std::filesystem::file_time_type time_{};
    std::map<std::pair<int, int>, int> held_;
};

#endif

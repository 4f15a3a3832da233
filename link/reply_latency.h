#pragma once

#include <array>
#include <cstdint>

// How long one adapter's replies take beyond the bus time of their stream: the write-to-first-
// reply times of its last kKept exchanges, less each stream's bus time. The resting wait's
// first sleep covers a low percentile of them, so that at any USB latency it wakes shortly
// before the replies instead of looking for them many times.
class ReplyLatency {
public:
    static constexpr int kKept = 16;

    // An exchange's first replies came us microseconds after its stream's bus time had passed
    // (a negative time counts as 0).
    void Seen(int64_t us);
    // The lower eighth of the times kept: the lowest while fewer than eight are kept, then the
    // second lowest, the third of a full ring. 0 before any.
    int64_t LowUs() const;
    void Forget();

private:
    std::array<int64_t, kKept> seen_{};
    int count_ = 0;
    int next_ = 0;
};

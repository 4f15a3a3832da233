#pragma once

#include <array>
#include <cstdint>

// How long one adapter's replies take beyond the bus time of their stream: the write-to-first-
// reply times of the last kKept exchanges of each stream (a stream is known by its length:
// an access writes the same stream each time, and streams of different lengths differ in
// what the bus time leaves out, the pin commands' own time), less each stream's bus time. The
// resting wait's first sleep covers a low percentile of them, so that at any USB latency it
// wakes shortly before the replies instead of looking for them many times.
class ReplyLatency {
public:
    static constexpr int kKept = 16;
    // Streams learnt at once (the scan tick writes two); the one seen longest ago gives way.
    static constexpr int kStreams = 4;

    // An exchange's first replies came us microseconds after its stream's bus time had passed
    // (a negative time counts as 0); stream is the stream's length in bytes.
    void Seen(int stream, int64_t us);
    // The lower eighth of the stream's times kept: the lowest while fewer than eight are kept,
    // then the second lowest, the third of a full ring. 0 before any.
    int64_t LowUs(int stream) const;
    void Forget();

private:
    struct Ring {
        int stream = -1;
        std::array<int64_t, kKept> seen{};
        int count = 0;
        int next = 0;
        uint32_t lastUse = 0;
    };
    const Ring* Find(int stream) const;

    std::array<Ring, kStreams> rings_{};
    uint32_t uses_ = 0;
};

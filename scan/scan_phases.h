#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// Where the scan schedules of the chip windows lie within their period. Each window keeps its
// own timer; a window that starts scanning while others scan begins its schedule so that its
// ticks fall in the middle of the widest gap between theirs (half a period from a single other
// window), instead of right behind one of them, where it would wait for that tick's reads.
class ScanPhases {
public:
    // The schedule of `who` begins at nowMs: the delay (0 .. periodMs - 1) after which its
    // first period starts, so its ticks come at nowMs + delay + k * periodMs. 0 when no other
    // schedule is joined. The schedule stays joined until Leave; joining again replaces it.
    int Join(const void* who, int64_t nowMs, int periodMs);
    void Leave(const void* who);
    int Joined() const { return static_cast<int>(origins_.size()); }

    // The one of the process, which every scan page consults.
    static ScanPhases& Shared();

private:
    // Per schedule: a moment its ticks fall on (ticks at origin + k * period).
    std::vector<std::pair<const void*, int64_t>> origins_;
};

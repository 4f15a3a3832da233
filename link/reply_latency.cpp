#include "link/reply_latency.h"

#include <algorithm>

const ReplyLatency::Ring* ReplyLatency::Find(int stream) const {
    for (const Ring& ring : rings_) {
        if (ring.count > 0 && ring.stream == stream) {
            return &ring;
        }
    }
    return nullptr;
}

void ReplyLatency::Seen(int stream, int64_t us) {
    Ring* ring = const_cast<Ring*>(Find(stream));
    if (ring == nullptr) {
        ring = &*std::min_element(rings_.begin(), rings_.end(), [](const Ring& a, const Ring& b) {
            return a.lastUse < b.lastUse;
        });
        *ring = Ring{};
        ring->stream = stream;
    }
    ring->lastUse = ++uses_;
    ring->seen[static_cast<std::size_t>(ring->next)] = std::max<int64_t>(us, 0);
    ring->next = (ring->next + 1) % kKept;
    ring->count = std::min(ring->count + 1, kKept);
}

int64_t ReplyLatency::LowUs(int stream) const {
    const Ring* ring = Find(stream);
    if (ring == nullptr) {
        return 0;
    }
    // A slow reply now and then (a busy host, a USB frame missed) should not lengthen every
    // sleep, and one that came early keeps the estimate low only for kKept exchanges.
    std::array<int64_t, kKept> sorted = ring->seen;
    const auto end = sorted.begin() + ring->count;
    const auto low = sorted.begin() + ring->count / 8;
    std::nth_element(sorted.begin(), low, end);
    return *low;
}

void ReplyLatency::Forget() {
    rings_ = {};
    uses_ = 0;
}

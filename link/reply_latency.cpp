#include "link/reply_latency.h"

#include <algorithm>

void ReplyLatency::Seen(int64_t us) {
    seen_[static_cast<std::size_t>(next_)] = std::max<int64_t>(us, 0);
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
}

int64_t ReplyLatency::LowUs() const {
    if (count_ == 0) {
        return 0;
    }
    // A slow reply now and then (a busy host, a USB frame missed) should not lengthen every
    // sleep, and one that came early keeps the estimate low only for kKept exchanges.
    std::array<int64_t, kKept> sorted = seen_;
    const auto end = sorted.begin() + count_;
    const auto low = sorted.begin() + count_ / 8;
    std::nth_element(sorted.begin(), low, end);
    return *low;
}

void ReplyLatency::Forget() {
    count_ = 0;
    next_ = 0;
}

/*
 * Tracks when reply bytes become visible to the host, as a queue of batches that each hold a byte
 * count and an arrival time. Adding a batch never moves bytes; the caller must report each byte
 * that enters or leaves the engine's queue, or the two drift apart.
 */
#include "sim/reply_timing.h"

#include <algorithm>

void ReplyTiming::written(std::size_t count, double nowMs, double busUs, double latencyUs) {
    // With 125 us latency, 2000 us written at 10 ms frees the bus at 12 ms and arrives at 12.125.
    // Another 1000 us written at 11 ms starts at 12 and arrives at 13.125.
    busFreeMs_ = std::max(nowMs, busFreeMs_) + busUs / 1000.0;
    if (count > 0) {
        batches_.push_back({count, busFreeMs_ + latencyUs / 1000.0});
    }
}

void ReplyTiming::arrived(std::size_t count, double nowMs) {
    if (count > 0) {
        batches_.push_back({count, nowMs});
    }
}

// Batches arrive in the order they were written: a later one never overtakes an earlier one.
std::size_t ReplyTiming::visible(double nowMs) const {
    std::size_t n = 0;
    for (const Batch& batch : batches_) {
        if (batch.readyMs > nowMs) {
            break;
        }
        n += batch.count;
    }
    return n;
}

bool ReplyTiming::onTheirWay(double nowMs) const {
    return std::any_of(batches_.begin(), batches_.end(),
                       [nowMs](const Batch& batch) { return batch.readyMs > nowMs; });
}

double ReplyTiming::nextArrivalMs(double nowMs) const {
    for (const Batch& batch : batches_) {
        if (batch.readyMs > nowMs) {
            return batch.readyMs;
        }
    }
    return nowMs;
}

void ReplyTiming::taken(std::size_t count) {
    remove(count, true);
}

void ReplyTiming::droppedNewest(std::size_t count) {
    remove(count, false);
}

void ReplyTiming::remove(std::size_t count, bool oldest) {
    // A count larger than what is queued simply empties the queue.
    while (count > 0 && !batches_.empty()) {
        Batch& end = oldest ? batches_.front() : batches_.back();
        const std::size_t n = std::min(count, end.count);
        end.count -= n;
        count -= n;
        if (end.count == 0) {
            if (oldest) {
                batches_.pop_front();
            } else {
                batches_.pop_back();
            }
        }
    }
}

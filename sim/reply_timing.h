#ifndef PVSIM_REPLY_TIMING_H
#define PVSIM_REPLY_TIMING_H

#include <cstddef>
#include <deque>

// When the replies queued on one channel reach the host. The engine executes the streams one
// after another; the replies of a stream leave the adapter once the bus has clocked the whole
// stream, and reach the host one USB latency later. The batches cover the engine's reply
// queue exactly, oldest first, so the bytes the host may see are always a front of it.
class ReplyTiming {
public:
    // count replies of a stream written at nowMs whose bus time is busUs; the stream starts on
    // the bus once what was written before it has been clocked.
    void written(std::size_t count, double nowMs, double busUs, double latencyUs);
    // count replies that are there at once.
    void arrived(std::size_t count, double nowMs);

    // Replies at the front of the queue that have reached the host by nowMs.
    std::size_t visible(double nowMs) const;
    // Whether some queued reply is still on its way at nowMs.
    bool onTheirWay(double nowMs) const;
    // When the next replies still on their way at nowMs arrive; nowMs when none are.
    double nextArrivalMs(double nowMs) const;

    // The host took count replies from the front; the newest count left the queue.
    void taken(std::size_t count);
    void droppedNewest(std::size_t count);
    // The queue was emptied; the bus stays busy with what it was clocking.
    void clear() { batches_.clear(); }

private:
    void remove(std::size_t count, bool oldest);

    struct Batch {
        std::size_t count;
        double readyMs;
    };
    std::deque<Batch> batches_;
    double busFreeMs_ = 0;  // when the bus has clocked everything written so far
};

#endif

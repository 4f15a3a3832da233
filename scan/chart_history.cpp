/*
 * Keeps samples in a ring of values and a ring of records that point into it. Append asks FreeRun
 * for a contiguous place, grows the rings when there is none, and then writes the values and the
 * record. RemoveFirst only advances the head, which is what frees room for FreeRun to find.
 * Growing replaces the storage, so pointers from Values do not outlive an Append or Reserve that
 * grows.
 */
#include "scan/chart_history.h"

#include <algorithm>

void ChartHistory::Reserve(int samples, int valuesPerSample) {
    const std::size_t records = static_cast<std::size_t>(std::max(samples, 0));
    const std::size_t values = records * static_cast<std::size_t>(std::max(valuesPerSample, 0));
    if (records > records_.size() || values > values_.size()) {
        Grow(std::max(records, records_.size()), std::max(values, values_.size()));
    }
}

int64_t ChartHistory::FreeRun(uint32_t count) const {
    const std::size_t size = values_.size();
    if (count_ == 0) {
        return count <= size ? 0 : -1;
    }
    const uint32_t oldest = Record(0).start;
    if (Record(0).lap != lap_) {
        // In use: the oldest start to the ring's end, then its start to valueEnd_.
        return valueEnd_ + count <= oldest ? static_cast<int64_t>(valueEnd_) : -1;
    }
    if (valueEnd_ + static_cast<std::size_t>(count) <= size) {
        return static_cast<int64_t>(valueEnd_);
    }
    // The rest of the ring is too short: the sample starts the next lap at the ring's start.
    return count <= oldest ? 0 : -1;
}

// Both sizes must hold the samples in use. The old rings stay in place until the loop ends, since
// Record reads through them; afterwards all samples lie in lap 0.
void ChartHistory::Grow(std::size_t records, std::size_t values) {
    std::vector<int32_t> newValues(values);
    std::vector<SampleRecord> newRecords(std::max<std::size_t>(records, 1));
    uint32_t end = 0;
    for (int k = 0; k < count_; ++k) {
        const SampleRecord& r = Record(k);
        std::copy(values_.begin() + r.start, values_.begin() + r.start + r.length,
                  newValues.begin() + end);
        newRecords[static_cast<std::size_t>(k)] = {end, r.length, r.timeMs, 0};
        end += r.length;
    }
    values_.swap(newValues);
    records_.swap(newRecords);
    head_ = 0;
    lap_ = 0;
    valueEnd_ = end;
}

void ChartHistory::Append(const int32_t* values, int count, int64_t timeMs) {
    const uint32_t length = static_cast<uint32_t>(std::max(count, 0));
    // This comes before FreeRun because Grow moves the samples, which would make a start found
    // earlier stale.
    if (static_cast<std::size_t>(count_) == records_.size()) {
        Grow(std::max<std::size_t>(2 * records_.size(), 16), values_.size());
    }
    int64_t start = FreeRun(length);
    if (start < 0) {
        Grow(records_.size(),
             std::max<std::size_t>(2 * values_.size(), values_.size() + 2 * length));
        start = FreeRun(length);
    }
    if (count_ == 0) {
        head_ = 0;
        lap_ = 0;
    } else if (start == 0 && length > 0 && valueEnd_ != 0 && Record(0).lap == lap_) {
        // The sample wraps. In a ring of 12 holding three samples of 4, dropping one lets the next
        // go to start 0 in lap 1; the one after finds no gap and grows the ring to 24.
        ++lap_;
    }
    const uint32_t at = static_cast<uint32_t>(start);
    if (length > 0) {
        std::copy(values, values + length, values_.begin() + at);
    }
    std::size_t slot = head_ + static_cast<std::size_t>(count_);
    if (slot >= records_.size()) {
        slot -= records_.size();
    }
    records_[slot] = {at, length, timeMs, lap_};
    ++count_;
    valueEnd_ = at + length;
}

void ChartHistory::RemoveFirst(int k) {
    if (k <= 0) {
        return;
    }
    if (k >= count_) {
        Clear();
        return;
    }
    head_ += static_cast<std::size_t>(k);
    if (head_ >= records_.size()) {
        head_ -= records_.size();
    }
    count_ -= k;
}

void ChartHistory::Clear() {
    // Both vectors keep their size, so refilling needs no allocation.
    head_ = 0;
    count_ = 0;
    lap_ = 0;
    valueEnd_ = 0;
}

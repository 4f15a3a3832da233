#pragma once

#include <cstdint>
#include <vector>

// A series with this value in a sample has no value there: its polyline has a gap.
inline constexpr int32_t CHART_NO_VALUE = INT32_MIN;

// The chart's samples, oldest first; each sample one value per series, samples of any length,
// and the time it was taken (milliseconds of a steady clock). The samples lie in two rings (one
// of values, one of records), so adding a sample copies it and allocates nothing once the
// capacity is reached (Reserve), and dropping the oldest samples only moves the rings' heads:
// a trim costs no more than an ordinary sample, whatever it drops. A ring that is full grows
// to twice its size, the samples then laid out afresh from its start.
class ChartHistory {
public:
    void Reserve(int samples, int valuesPerSample);
    void Append(const int32_t* values, int count, int64_t timeMs = 0);
    // Drops the oldest k samples (all of them when k reaches the count).
    void RemoveFirst(int k);
    void Clear();

    int Count() const { return count_; }
    int Length(int k) const { return static_cast<int>(Record(k).length); }
    // A sample's values are contiguous: one never wraps round the ring's end.
    const int32_t* Values(int k) const { return values_.data() + Record(k).start; }
    int64_t TimeMs(int k) const { return Record(k).timeMs; }

private:
    struct SampleRecord {
        uint32_t start;
        uint32_t length;
        int64_t timeMs;
        uint32_t lap;  // the ring's laps when it was added: the oldest one behind means wrapped
    };
    const SampleRecord& Record(int k) const {
        std::size_t i = head_ + static_cast<std::size_t>(k);
        if (i >= records_.size()) {
            i -= records_.size();
        }
        return records_[i];
    }
    // Where a sample of count values goes in values_, or -1 when the ring has no room for it.
    int64_t FreeRun(uint32_t count) const;
    void Grow(std::size_t records, std::size_t values);

    std::vector<int32_t> values_;
    std::vector<SampleRecord> records_;
    std::size_t head_ = 0;  // the oldest sample's record
    int count_ = 0;
    // The values in use run from the oldest sample's start up to valueEnd_ (round the ring's
    // end when valueEnd_ lies before it).
    uint32_t valueEnd_ = 0;
    uint32_t lap_ = 0;
};

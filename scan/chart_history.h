#pragma once

#include <cstdint>
#include <vector>

// A series with this value in a sample has no value there: its polyline has a gap.
inline constexpr int32_t CHART_NO_VALUE = INT32_MIN;

// The chart's samples, oldest first; each sample one value per series, samples of any length,
// and the time it was taken (milliseconds of a steady clock). The values lie in one array, so
// adding a sample copies it and allocates nothing once the capacity is reached (Reserve), and
// dropping the oldest samples keeps the capacity.
class ChartHistory {
public:
    ChartHistory() : starts_{0} {}

    void Reserve(int samples, int valuesPerSample);
    void Append(const int32_t* values, int count, int64_t timeMs = 0);
    // Drops the oldest k samples (all of them when k reaches the count).
    void RemoveFirst(int k);
    void Clear();

    int Count() const { return static_cast<int>(starts_.size()) - 1; }
    int Length(int k) const { return static_cast<int>(starts_[k + 1] - starts_[k]); }
    const int32_t* Values(int k) const { return values_.data() + starts_[k]; }
    int64_t TimeMs(int k) const { return times_[static_cast<std::size_t>(k)]; }

private:
    std::vector<int32_t> values_;
    // Where each sample starts in values_, and one past the last.
    std::vector<uint32_t> starts_;
    std::vector<int64_t> times_;
};

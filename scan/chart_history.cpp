#include "scan/chart_history.h"

#include <algorithm>

void ChartHistory::Reserve(int samples, int valuesPerSample) {
    values_.reserve(static_cast<std::size_t>(samples) * static_cast<std::size_t>(valuesPerSample));
    starts_.reserve(static_cast<std::size_t>(samples) + 1);
    times_.reserve(static_cast<std::size_t>(samples));
}

void ChartHistory::Append(const int32_t* values, int count, int64_t timeMs) {
    if (count > 0) {
        values_.insert(values_.end(), values, values + count);
    }
    starts_.push_back(static_cast<uint32_t>(values_.size()));
    times_.push_back(timeMs);
}

void ChartHistory::RemoveFirst(int k) {
    if (k <= 0) {
        return;
    }
    if (k >= Count()) {
        Clear();
        return;
    }
    const uint32_t dropped = starts_[k];
    values_.erase(values_.begin(), values_.begin() + dropped);
    starts_.erase(starts_.begin(), starts_.begin() + k);
    times_.erase(times_.begin(), times_.begin() + k);
    for (uint32_t& start : starts_) {
        start -= dropped;
    }
}

void ChartHistory::Clear() {
    values_.clear();
    starts_.assign(1, 0);
    times_.clear();
}

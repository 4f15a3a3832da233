#include "scan/snr_measurement.h"

#include <algorithm>
#include <limits>

double SnrPortResult::Snr() const {
    const int32_t noise = NoisePeakToPeak();
    if (noise <= 0) {
        return Signal() > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return Signal() / noise;
}

void SnrMeasurement::Begin(const std::vector<int>& ports, int noTouchMs, int touchMs) {
    results_.clear();
    for (int port : ports) {
        SnrPortResult result;
        result.port = port;
        results_.push_back(result);
    }
    sums_.assign(results_.size(), 0);
    noTouchMs_ = std::max(noTouchMs, 1);
    touchMs_ = std::max(touchMs, 1);
    current_ = 0;
    windowStarted_ = false;
    phase_ = results_.empty() ? DONE : NO_TOUCH;
}

void SnrMeasurement::BeginTouch() {
    if (phase_ != WAIT_TOUCH) {
        return;
    }
    sums_[current_] = 0;
    results_[current_].touchSamples = 0;
    windowStarted_ = false;
    phase_ = TOUCH;
}

void SnrMeasurement::SkipPort() {
    if (phase_ == WAIT_TOUCH || phase_ == TOUCH) {
        results_[current_].touched = false;
        results_[current_].touchSamples = 0;
        NextPort();
    }
}

void SnrMeasurement::Stop() {
    if (phase_ != IDLE && phase_ != DONE) {
        phase_ = STOPPED;
    }
}

void SnrMeasurement::NextPort() {
    ++current_;
    windowStarted_ = false;
    phase_ = current_ < results_.size() ? WAIT_TOUCH : DONE;
}

int SnrMeasurement::currentPort() const {
    if ((phase_ == WAIT_TOUCH || phase_ == TOUCH) && current_ < results_.size()) {
        return results_[current_].port;
    }
    return -1;
}

double SnrMeasurement::Progress() const {
    if (phase_ != NO_TOUCH && phase_ != TOUCH) {
        return phase_ == DONE ? 1.0 : 0.0;
    }
    if (!windowStarted_) {
        return 0.0;
    }
    const int length = phase_ == NO_TOUCH ? noTouchMs_ : touchMs_;
    return std::clamp(static_cast<double>(lastTime_ - windowStart_) / length, 0.0, 1.0);
}

bool SnrMeasurement::OnSample(int64_t timeMs, const int32_t* raw, int portCount) {
    if (phase_ != NO_TOUCH && phase_ != TOUCH) {
        return false;
    }
    if (!windowStarted_) {
        windowStarted_ = true;
        windowStart_ = timeMs;
    }
    lastTime_ = timeMs;
    const int length = phase_ == NO_TOUCH ? noTouchMs_ : touchMs_;
    const bool over = timeMs - windowStart_ >= length;
    if (phase_ == NO_TOUCH) {
        if (over) {
            for (std::size_t i = 0; i < results_.size(); ++i) {
                SnrPortResult& result = results_[i];
                if (result.samples > 0) {
                    result.meanNoTouch = static_cast<double>(sums_[i]) / result.samples;
                }
            }
            current_ = 0;
            windowStarted_ = false;
            phase_ = WAIT_TOUCH;
            return true;
        }
        for (std::size_t i = 0; i < results_.size(); ++i) {
            SnrPortResult& result = results_[i];
            if (result.port < 0 || result.port >= portCount) {
                continue;
            }
            const int32_t value = raw[result.port];
            result.minRaw = result.samples == 0 ? value : std::min(result.minRaw, value);
            result.maxRaw = result.samples == 0 ? value : std::max(result.maxRaw, value);
            sums_[i] += value;
            ++result.samples;
        }
        return false;
    }
    SnrPortResult& result = results_[current_];
    if (over) {
        result.touched = result.touchSamples > 0;
        if (result.touched) {
            result.meanTouch = static_cast<double>(sums_[current_]) / result.touchSamples;
        }
        NextPort();
        return true;
    }
    if (result.port >= 0 && result.port < portCount) {
        sums_[current_] += raw[result.port];
        ++result.touchSamples;
    }
    return false;
}

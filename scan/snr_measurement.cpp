/*
 * Runs the measurement as a state machine fed by OnSample. The untouched window gathers figures
 * for the whole port list at once; then each port waits in WAIT_TOUCH until BeginTouch or
 * SkipPort, and NextPort moves on until the list ends. Samples arriving outside NO_TOUCH and TOUCH
 * are ignored, so a running scan can keep feeding it. Begin must come first, as it fills results_,
 * which current_ indexes.
 */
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

void SnrPortResult::AddNoTouch(int32_t raw) {
    // The first sample seeds both extremes. Starting from the zero defaults, samples of 500 and
    // 512 would give a noise of 512 instead of 12.
    minRaw = samples == 0 ? raw : std::min(minRaw, raw);
    maxRaw = samples == 0 ? raw : std::max(maxRaw, raw);
    sumNoTouch += raw;
    ++samples;
}

void SnrPortResult::EndNoTouch() {
    if (samples > 0) {
        meanNoTouch = static_cast<double>(sumNoTouch) / samples;
    }
}

void SnrPortResult::AddTouch(int32_t raw) {
    sumTouch += raw;
    ++touchSamples;
}

void SnrPortResult::EndTouch() {
    touched = touchSamples > 0;
    if (touched) {
        meanTouch = static_cast<double>(sumTouch) / touchSamples;
    }
}

void SnrMeasurement::Begin(const std::vector<int>& ports, int noTouchMs, int touchMs) {
    results_.clear();
    for (int port : ports) {
        SnrPortResult result;
        result.port = port;
        results_.push_back(result);
    }
    // At least 1 ms, because Progress divides by the length.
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
    results_[current_].sumTouch = 0;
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
    // The port being left must have its figures settled before this call, since current_ names the
    // next one afterwards.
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
    // With a first sample at 1000 and a length of 500, the sample at 1499 still counts and the one
    // at 1500 closes the window. The closing sample is added to neither window; the next window
    // starts with a later one.
    const bool over = timeMs - windowStart_ >= length;
    if (phase_ == NO_TOUCH) {
        if (over) {
            for (SnrPortResult& result : results_) {
                result.EndNoTouch();
            }
            current_ = 0;
            windowStarted_ = false;
            phase_ = WAIT_TOUCH;
            return true;
        }
        for (SnrPortResult& result : results_) {
            // A port beyond this sample's counts is passed over; if that holds for the whole
            // window, its samples stay 0 and Pass returns false.
            if (result.port >= 0 && result.port < portCount) {
                result.AddNoTouch(raw[result.port]);
            }
        }
        return false;
    }
    SnrPortResult& result = results_[current_];
    if (over) {
        result.EndTouch();
        NextPort();
        return true;
    }
    if (result.port >= 0 && result.port < portCount) {
        result.AddTouch(raw[result.port]);
    }
    return false;
}

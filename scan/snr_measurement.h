#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The figures of one port, as the touch-tuning guides define them: noise is the peak-to-peak
// raw count without touch, signal the rise of the mean raw count under a touch, SNR their ratio.
struct SnrPortResult {
    int port = 0;
    // Without touch.
    int samples = 0;
    int32_t minRaw = 0;
    int32_t maxRaw = 0;
    double meanNoTouch = 0;
    // Under the touch; touched is false until its window is recorded (or when it was skipped).
    bool touched = false;
    int touchSamples = 0;
    double meanTouch = 0;

    // The running sums behind the means.
    int64_t sumNoTouch = 0;
    int64_t sumTouch = 0;

    // A raw count without touch, and the mean of those so far.
    void AddNoTouch(int32_t raw);
    void EndNoTouch();
    // A raw count under the touch; the touch window ends with its mean (touched when it holds
    // a sample).
    void AddTouch(int32_t raw);
    void EndTouch();

    int32_t NoisePeakToPeak() const { return maxRaw - minRaw; }
    double Signal() const { return meanTouch - meanNoTouch; }
    // Signal / noise; with no noise at all, infinite for a positive signal and 0 otherwise.
    double Snr() const;
    bool Pass(double limit) const { return touched && samples > 0 && Snr() >= limit; }
};

// A noise and SNR measurement on the running scan: first a window of samples with every
// button untouched, then, port by port, a window under a touch that the user starts once the
// finger is on the button. Windows are measured in the times of the samples: a window holds
// the samples from its first one up to, not including, the first one a window's length later.
class SnrMeasurement {
public:
    enum Phase {
        IDLE,        // not begun
        NO_TOUCH,    // recording the untouched window
        WAIT_TOUCH,  // waiting for the user to touch currentPort() and confirm
        TOUCH,       // recording the touch window of currentPort()
        DONE,        // every port recorded or skipped
        STOPPED,     // the scan stopped before the end
    };

    // Starts the untouched window with the next sample. The ports are measured in this order.
    void Begin(const std::vector<int>& ports, int noTouchMs, int touchMs);
    // The finger is on currentPort(): its touch window starts with the next sample.
    void BeginTouch();
    // Leaves currentPort() without touch figures and goes on with the next.
    void SkipPort();
    // The scan stopped: nothing more is recorded.
    void Stop();

    // One scan sample with good reads: raw counts indexed by port (portCount of them). True
    // when the phase changed.
    bool OnSample(int64_t timeMs, const int32_t* raw, int portCount);

    Phase phase() const { return phase_; }
    // The port a touch is asked for or recorded on; -1 outside those phases.
    int currentPort() const;
    // How far the window being recorded is, 0 to 1.
    double Progress() const;
    int noTouchMs() const { return noTouchMs_; }
    int touchMs() const { return touchMs_; }
    const std::vector<SnrPortResult>& results() const { return results_; }

private:
    void NextPort();

    Phase phase_ = IDLE;
    std::vector<SnrPortResult> results_;
    std::size_t current_ = 0;
    int noTouchMs_ = 0;
    int touchMs_ = 0;
    bool windowStarted_ = false;
    int64_t windowStart_ = 0;
    int64_t lastTime_ = 0;
};

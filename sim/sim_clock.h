#ifndef PVSIM_SIM_CLOCK_H
#define PVSIM_SIM_CLOCK_H

#include <chrono>

// Simulated time in milliseconds since the bench was reset. It follows the steady clock until
// frozen; frozen, only advance() moves it. No thread: it is read when the host calls in.
class SimClock {
public:
    SimClock() { restart(); }

    void restart();
    double nowMs() const;
    void freeze(bool frozen);
    bool frozen() const { return frozen_; }
    void advance(double ms);

private:
    double steadyMs() const;

    std::chrono::steady_clock::time_point origin_;
    bool frozen_ = false;
    double frozenAt_ = 0;
    double offset_ = 0;
};

#endif

/*
 * Time is the steady clock plus an offset, or a stored value while frozen, so freezing and thawing
 * cause no jump.
 */
#include "sim/sim_clock.h"

void SimClock::restart() {
    origin_ = std::chrono::steady_clock::now();
    frozen_ = false;
    frozenAt_ = 0;
    offset_ = 0;
}

double SimClock::steadyMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin_)
        .count();
}

double SimClock::nowMs() const {
    return frozen_ ? frozenAt_ : steadyMs() + offset_;
}

void SimClock::freeze(bool frozen) {
    if (frozen == frozen_) {
        return;
    }
    if (frozen) {
        frozenAt_ = nowMs();
    } else {
        // Frozen at 100 with steadyMs() now at 250, the offset becomes -150 and time resumes at
        // 100.
        offset_ = frozenAt_ - steadyMs();  // thawed time goes on from where it stood
    }
    frozen_ = frozen;
}

void SimClock::advance(double ms) {
    if (ms <= 0) {
        return;
    }
    if (frozen_) {
        frozenAt_ += ms;
    } else {
        offset_ += ms;
    }
}

#include "scan/loop_health.h"

#include <algorithm>

#include "link/format_text.h"

void LoopHealth::Start(int64_t nowMs, int periodMs) {
    periodMs_ = periodMs > 0 ? periodMs : 1;
    due_ = nowMs + periodMs_;
    lineAt_ = nowMs + kWindowMs;
    now_ = nowMs;
    kept_ = 0;
    next_ = 0;
    late_ = 0;
    ticks_ = 0;
    worstLate_ = 0;
    totalLate_ = 0;
    failed_ = 0;
    restarted_ = false;
}

bool LoopHealth::Tick(int64_t nowMs, bool readOk) {
    now_ = nowMs;
    times_[static_cast<std::size_t>(next_)] = nowMs;
    next_ = (next_ + 1) % kKept;
    kept_ = kept_ < kKept ? kept_ + 1 : kKept;
    ++ticks_;
    if (nowMs - due_ > kLateMs) {
        ++late_;
    }
    worstLate_ = std::max(worstLate_, nowMs - due_);
    totalLate_ += std::max<int64_t>(nowMs - due_, 0);
    due_ += periodMs_;
    restarted_ = due_ <= nowMs;
    if (restarted_) {
        due_ = nowMs + periodMs_;
    }
    if (!readOk) {
        ++failed_;
    }
    if (nowMs < lineAt_) {
        return false;
    }
    // The next line a second after this one, however late this one came.
    lineAt_ = nowMs + kWindowMs;
    return true;
}

double LoopHealth::RateHz() const {
    // The ticks of the last second, measured from the one before them, so a slow loop with a
    // single tick in the window still has an interval to show.
    int intervals = 0;
    int64_t oldest = now_;
    for (int i = 1; i < kept_; ++i) {
        const int64_t t = times_[static_cast<std::size_t>((next_ - 1 - i + kKept) % kKept)];
        oldest = t;
        ++intervals;
        if (t <= now_ - kWindowMs) {
            break;
        }
    }
    if (intervals == 0 || oldest >= now_) {
        return 0;
    }
    return intervals * 1000.0 / static_cast<double>(now_ - oldest);
}

double LoopHealth::LatePercent() const {
    return ticks_ > 0 ? 100.0 * late_ / ticks_ : 0.0;
}

std::string LoopHealth::Line() const {
    return FormatText("Scan rate %.1f Hz, late ticks %d (%.1f %%), failed reads %d", RateHz(),
                      late_, LatePercent(), failed_);
}

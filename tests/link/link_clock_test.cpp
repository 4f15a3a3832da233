// The real clock's short rest narrows the thread's timer slack for itself alone: the GUI
// thread's other timers keep the slack they had.

#include <gtest/gtest.h>

#include "link/link_clock.h"

#if defined(__linux__)
#include <sys/prctl.h>

namespace {

TEST(LinkClockRest, LeavesTheThreadsTimerSlackAsItWas) {
    LinkClock::SetSleepUs(nullptr);  // the real rest
    const int before = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    ASSERT_GT(before, 1000) << "a thread slack other than the rest's own";
    LinkClock::SleepUs(0);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL), before);
}

}  // namespace
#endif

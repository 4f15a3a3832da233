#include "link/link_clock.h"

#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

uint32_t SteadyTickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

int64_t SteadyTickUs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

void RealSleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealSleepUs(int us) {
#if defined(__linux__)
    // Linux lets a sleep overrun by the thread's timer slack, 50 us unless set: more than the
    // 20 us rest asks for (a rest took about 80 us). One microsecond for the rest keeps it near
    // 30 us; the thread's other timers (the GUI's) keep the slack they had.
    const int slackNs = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    const bool narrowed = slackNs > 0 && prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
#endif
    std::this_thread::sleep_for(std::chrono::microseconds(us));
#if defined(__linux__)
    if (narrowed) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slackNs), 0UL, 0UL, 0UL);
    }
#endif
}

LinkClock::TickFn g_tick = SteadyTickMs;
LinkClock::SleepFn g_sleep = RealSleep;
// A wait on the clock, for a rest shorter than a sleep's own lateness.
void RealWaitUs(int us) {
    const int64_t end = SteadyTickUs() + us;
    while (SteadyTickUs() < end) {
    }
}

LinkClock::SleepUsFn g_sleepUs = RealSleepUs;
LinkClock::SleepUsFn g_waitUs = RealWaitUs;
LinkClock::MicroTickFn g_tickUs = SteadyTickUs;

}  // namespace

uint32_t LinkClock::NowMs() {
    return g_tick();
}

int64_t LinkClock::NowUs() {
    return g_tickUs();
}

void LinkClock::SleepMs(int ms) {
    g_sleep(ms);
}

void LinkClock::SleepUs(int us) {
    g_sleepUs(us);
}

void LinkClock::WaitUs(int us) {
    g_waitUs(us);
}

void LinkClock::SetTickSource(TickFn tick) {
    g_tick = tick != nullptr ? tick : SteadyTickMs;
}

void LinkClock::SetSleep(SleepFn sleep) {
    g_sleep = sleep != nullptr ? sleep : RealSleep;
}

void LinkClock::SetSleepUs(SleepUsFn sleep) {
    g_sleepUs = sleep != nullptr ? sleep : RealSleepUs;
    g_waitUs = sleep != nullptr ? sleep : RealWaitUs;  // a test's clock moves by its sleeps
}

void LinkClock::SetMicroTickSource(MicroTickFn tick) {
    g_tickUs = tick != nullptr ? tick : SteadyTickUs;
}

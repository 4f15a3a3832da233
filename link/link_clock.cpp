#include "link/link_clock.h"

#include <chrono>
#include <thread>

namespace {

uint32_t SteadyTickMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void RealSleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

LinkClock::TickFn g_tick = SteadyTickMs;
LinkClock::SleepFn g_sleep = RealSleep;

}  // namespace

uint32_t LinkClock::NowMs() {
    return g_tick();
}

void LinkClock::SleepMs(int ms) {
    g_sleep(ms);
}

void LinkClock::SetTickSource(TickFn tick) {
    g_tick = tick != nullptr ? tick : SteadyTickMs;
}

void LinkClock::SetSleep(SleepFn sleep) {
    g_sleep = sleep != nullptr ? sleep : RealSleep;
}

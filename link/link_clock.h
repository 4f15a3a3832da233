#pragma once

#include <cstdint>

// The millisecond counter and the sleep of the device link. Both default to the steady clock
// and a real sleep; tests put their own in place so a time-out runs without waiting for it.
class LinkClock {
public:
    using TickFn = uint32_t (*)();
    using SleepFn = void (*)(int ms);
    using SleepUsFn = void (*)(int us);
    using MicroTickFn = int64_t (*)();

    // Milliseconds since an arbitrary start; wraps, so compare by unsigned difference.
    static uint32_t NowMs();
    // Microseconds since an arbitrary start (how long the replies of an exchange took).
    static int64_t NowUs();
    static void SleepMs(int ms);
    // A rest of about us microseconds (the reply wait's pauses between looks).
    static void SleepUs(int us);
    // The same spent looking at the clock: for a rest the replies are due in, which a sleep
    // (tens of microseconds late on a virtual machine) would overrun. SetSleepUs's function
    // stands for both.
    static void WaitUs(int us);

    // nullptr puts the default back.
    static void SetTickSource(TickFn tick);
    static void SetSleep(SleepFn sleep);
    static void SetSleepUs(SleepUsFn sleep);
    static void SetMicroTickSource(MicroTickFn tick);
};

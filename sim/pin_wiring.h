#ifndef PVSIM_PIN_WIRING_H
#define PVSIM_PIN_WIRING_H

#include <cstdint>

// What the adapter's low pin byte is wired to. The engine reports every change of its output
// latch or directions, and asks for the levels it senses on the pins.
class PinWiring {
public:
    virtual ~PinWiring() = default;
    virtual void pinsChanged(std::uint8_t value, std::uint8_t dir) = 0;
    // Level of each low pin as the adapter senses it (outputs read back their latch).
    virtual std::uint8_t sense(std::uint8_t value, std::uint8_t dir) const = 0;
    // The engine's own time (microseconds, counted from the start of the current stream) and
    // the period it clocks bits at, told before each change of the pins.
    virtual void timeIs(double /*nowUs*/, double /*bitPeriodUs*/) {}
    // A new stream (or a reset): the time between it and the last pin change is the host's, not
    // the engine's.
    virtual void streamStarts() {}
};

#endif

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
};

#endif

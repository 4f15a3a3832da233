#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chip/chip_device.h"

// An open chip object whose connection keeps the 512 registers in memory, so the chip object's
// own rules (transfers of at most 256 bytes, the pair rule) run as in the program at the speed
// a fuzzer needs. Every access is recorded; one can be made to fail as the transport would.
class FakeChip {
public:
    struct Access {
        bool write;
        int reg;  // as the chip object passed it
        std::vector<uint8_t> bytes;
    };

    FakeChip();
    ~FakeChip();
    FakeChip(const FakeChip&) = delete;
    FakeChip& operator=(const FakeChip&) = delete;

    ChipDevice& chip() { return chip_; }
    const std::vector<Access>& accesses() const { return accesses_; }
    // The n-th access from now fails (1: the next one) with the transport's Failed text and
    // changes nothing; 0: none fails.
    void FailAccess(int n) { failAt_ = n > 0 ? static_cast<long>(accesses_.size()) + n : 0; }

    std::array<uint8_t, 512> registers{};

private:
    struct Connection;
    static FakeChip& Of(ConnInterface* conn);
    static void Close(ConnInterface* conn);
    static int Read(ConnInterface* conn, int reg, uint8_t* dst, int count);
    static int Write(ConnInterface* conn, int reg, const uint8_t* src, int count);
    static int Nothing(ConnInterface* conn);
    // Records the access; false when it is the one to fail.
    bool Record(bool write, int reg, const uint8_t* bytes, int count);

    ChipDevice chip_;
    std::vector<Access> accesses_;
    long failAt_ = 0;
};

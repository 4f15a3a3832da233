#ifndef PVSIM_CHIP_MODEL_H
#define PVSIM_CHIP_MODEL_H

#include <cstdint>
#include <string>

#include "sim/chip_registers.h"
#include "sim/fault_set.h"
#include "sim/i2c_target.h"
#include "sim/scan_model.h"
#include "sim/sim_clock.h"
#include "sim/sim_records.h"

// One touch controller on the bus: 512 byte registers behind the chip's transactions
//   set address  S, addr, 0x00, reg high, reg low, P
//   write        S, addr, 0x03, n, n bytes, P              (1 <= n <= 32)
//   read         S, addr, 0x80 | (n & 0x1F), Sr, addr | 1, data, P   (0x80 meaning 32)
// A read of n >= 3 sends one extra byte first (the complement of the first register, so it is
// never that register's value), then the n registers; the pointer advances by itself.
// Until a set-address to 0x5AA5 switches it to hardware mode the chip acknowledges only its
// address and set-address; write and read requests are refused (not acknowledged).
// In the pair area 0x00-0x7F a byte written to an even address is latched and reaches the
// register only when the odd address of the same pair is written next.
class ChipModel : public I2cTarget {
public:
    ChipModel(std::uint8_t address, std::uint16_t chipId, std::uint32_t scanEnable, bool touches,
              double noise, SimRecords& records, const SimClock& clock);

    std::uint8_t address() const { return address_; }
    void powerUp();

    // Behind the bus: no latch, no protection of read-only registers.
    void peek(int reg, std::uint8_t* dst, int count);
    void poke(int reg, const std::uint8_t* src, int count);
    // Only the chip faults have an effect here.
    void setFault(Fault fault, long value);
    void setRandomStart(std::uint32_t value) { scan_.setRandomStart(value); }
    void touch(int port, int counts);

    void onStart(bool repeated) override;
    void onStop() override;
    bool onAddress(std::uint8_t addressByte) override;
    bool onWrite(std::uint8_t b) override;
    int onRead() override;
    void onReadDone(bool acked) override;

private:
    enum class Phase {
        Idle,
        NotMine,
        Silent,   // a fault keeps the chip from acknowledging
        Refused,  // protocol broken: nothing more until START or STOP
        Command,
        AddressHigh,
        AddressLow,
        AddressDone,
        WriteCount,
        WriteData,
        WriteDone,
        ReadRequested,
        ReadAddress,
        Reading
    };

    bool acknowledge();
    // onWrite's steps, by phase.
    bool takeCommand(std::uint8_t b);
    bool takeAddressByte(std::uint8_t b);
    bool takeWriteCount(std::uint8_t b);
    bool refuse(const std::string& what);
    bool incomplete() const;
    void complain(const std::string& what);
    void updateScan();
    void writeFromBus(int reg, std::uint8_t value);
    void store(int reg, std::uint8_t value);
    std::uint8_t registerAt(int reg) const;

    std::uint8_t address_;
    std::uint16_t chipId_;
    std::uint32_t scanEnable_;
    SimRecords& records_;
    const SimClock& clock_;
    ScanModel scan_;
    std::uint8_t regs_[chipreg::Count] = {};

    bool hardwareMode_ = false;
    Phase phase_ = Phase::Idle;
    std::uint16_t pointer_ = 0;
    std::uint8_t addressHigh_ = 0;
    int writeLeft_ = 0;
    int readCount_ = 0;  // registers asked for
    int readTotal_ = 0;  // bytes the read sends, the extra one included
    int readSent_ = 0;
    std::uint16_t readStart_ = 0;
    int latch_ = -1;  // even pair address waiting for its odd partner
    std::uint8_t latchValue_ = 0;

    bool nackAddress_ = false;
    long acksLeft_ = -1;  // -1: no limit
};

#endif

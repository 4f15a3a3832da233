#ifndef PVSIM_I2C_BUS_H
#define PVSIM_I2C_BUS_H

#include <cstdint>
#include <vector>

#include "sim/i2c_target.h"
#include "sim/pin_wiring.h"
#include "sim/sim_records.h"

// The I2C bus on an adapter's low pins: SCL on ADBUS0, SDA on ADBUS1 and ADBUS2 tied together,
// both lines pulled up. Line levels are wired-AND of every driver and are worked out after
// every pin change; START, STOP, bits, bytes and acknowledges are framed from those levels
// alone, as a slave sees them, and passed on to the slaves.
//
// When SCL and SDA change in the same pin command, the change that keeps the other line's
// meaning is taken first: SCL falling goes before SDA, SCL rising after it. Contention (the
// master driving SDA high while anyone pulls it low) is recorded when it lasts into an SCL high
// phase; a slave's acknowledge that starts in the low phase before the master lets go is the
// normal hand-over.
//
// SCL timing: every SCL phase, from one edge to the next within one stream, is compared with
// the I2C-bus specification's minimum low and high times for the SCL rate the engine clocks
// bits at (UM10204 table 10: standard mode up to 100 kHz 4.7 / 4.0 us, fast mode up to 400 kHz
// 1.3 / 0.6 us, fast mode plus 0.5 / 0.26 us), and a START that follows an SCL rise with no
// STOP between with the START set-up time (4.7, 0.6, 0.26 us); a shorter one is recorded as a
// timing violation, apart from the protocol violations.
class I2cBus : public PinWiring {
public:
    explicit I2cBus(SimRecords& records) : records_(records) {}

    void attach(I2cTarget* target) { targets_.push_back(target); }

    void pinsChanged(std::uint8_t value, std::uint8_t dir) override;
    std::uint8_t sense(std::uint8_t value, std::uint8_t dir) const override;
    void timeIs(double nowUs, double bitPeriodUs) override;
    void streamStarts() override;

    bool scl() const { return scl_; }
    bool sda() const { return sda_; }

private:
    bool lineScl() const;
    bool lineSda() const;
    bool masterSdaHigh() const;
    void applyScl(bool level);
    void applySda(bool level);
    void sclRise();
    void sclFall();
    void start();
    void stop();
    void nextFrame();
    void checkContention();
    bool readFrame() const { return readMode_ && !addressFrame_; }
    void checkPhase(bool endedHigh);
    void checkStartSetup();
    void judge(const char* what, double us, double minimum);

    SimRecords& records_;
    std::vector<I2cTarget*> targets_;
    std::uint8_t value_ = 0, dir_ = 0;
    bool scl_ = true, sda_ = true;
    bool slaveLow_ = false;  // the addressed slave pulls SDA low

    bool inTransaction_ = false;
    int rises_ = 0;  // SCL rising edges in the current 9-bit frame
    int falls_ = 0;  // SCL falling edges in the current frame
    std::uint8_t shift_ = 0;
    bool ackLow_ = false;
    bool addressFrame_ = true;
    bool readMode_ = false;
    I2cTarget* selected_ = nullptr;
    int sending_ = -1;          // byte the selected slave puts on SDA in this frame
    bool riseOutside_ = false;  // SCL rose outside a transaction with the master driving SDA
    bool contentionSeen_ = false;
    double nowUs_ = 0;
    double bitPeriodUs_ = 0;
    double lastEdgeUs_ = -1;  // negative: the last SCL edge was in another stream
    double sclRoseUs_ = -1;   // the last SCL rise of this stream with no STOP since; or -1
};

#endif

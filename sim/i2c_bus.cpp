#include "sim/i2c_bus.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "sim/mpsse_opcodes.h"

namespace {
constexpr std::uint8_t SdaPins = adbus::Tdi | adbus::Tdo;

// Minimum SCL low and high times and START set-up time (us) of the speed mode a clock of this
// frequency belongs to.
struct PhaseMinimum {
    double maxKHz;
    double lowUs;
    double highUs;
    double startSetupUs;
};
constexpr PhaseMinimum PhaseMinima[] = {
    {100, 4.7, 4.0, 4.7}, {400, 1.3, 0.6, 0.6}, {1000, 0.5, 0.26, 0.26}};
// Rounding of the engine's sums of command-byte times.
constexpr double TimeSlackUs = 1e-6;

// The speed mode of the SCL rate on the wire: one clocked bit per period.
const PhaseMinimum& modeOf(double kHz) {
    for (const PhaseMinimum& m : PhaseMinima) {
        if (kHz <= m.maxKHz + TimeSlackUs) {
            return m;
        }
    }
    return PhaseMinima[std::size(PhaseMinima) - 1];
}
}  // namespace

void I2cBus::timeIs(double nowUs, double bitPeriodUs) {
    nowUs_ = nowUs;
    bitPeriodUs_ = bitPeriodUs;
}

void I2cBus::streamStarts() {
    lastEdgeUs_ = -1;
    sclRoseUs_ = -1;
}

void I2cBus::judge(const char* what, double us, double minimum) {
    if (us + TimeSlackUs < minimum) {
        char text[128];
        const double kHz = 1000.0 / bitPeriodUs_;
        std::snprintf(text, sizeof text, "%s %.3f us, below %.2f us at %.0f kHz", what, us, minimum,
                      kHz);
        records_.timingViolation(text);
    }
}

void I2cBus::checkPhase(bool endedHigh) {
    const double lastEdge = lastEdgeUs_;
    lastEdgeUs_ = nowUs_;
    if (lastEdge < 0 || bitPeriodUs_ <= 0) {
        return;
    }
    const PhaseMinimum& mode = modeOf(1000.0 / bitPeriodUs_);
    judge(endedHigh ? "SCL high for" : "SCL low for", nowUs_ - lastEdge,
          endedHigh ? mode.highUs : mode.lowUs);
}

// A START straight after a clock (a repeated START, or one ending a bus clear) needs SCL high
// for its set-up time first; after a STOP the bus-free time rules instead, which is not judged.
void I2cBus::checkStartSetup() {
    if (sclRoseUs_ < 0 || bitPeriodUs_ <= 0) {
        return;
    }
    judge("START set-up", nowUs_ - sclRoseUs_, modeOf(1000.0 / bitPeriodUs_).startSetupUs);
}

bool I2cBus::lineScl() const {
    // No slave stretches the clock: SCL is the master's when driven, else the pull-up.
    return (dir_ & adbus::Tck) ? (value_ & adbus::Tck) != 0 : true;
}

bool I2cBus::lineSda() const {
    const bool masterLow = (dir_ & SdaPins & ~value_) != 0;
    return !(masterLow || slaveLow_);
}

bool I2cBus::masterSdaHigh() const {
    return (dir_ & SdaPins & value_) != 0;
}

std::uint8_t I2cBus::sense(std::uint8_t value, std::uint8_t dir) const {
    std::uint8_t levels = 0xFF;  // unconnected inputs read high (internal pull-ups)
    if (!scl_) {
        levels &= static_cast<std::uint8_t>(~adbus::Tck);
    }
    if (!sda_) {
        levels &= static_cast<std::uint8_t>(~SdaPins);
    }
    return static_cast<std::uint8_t>((levels & ~dir) | (value & dir));
}

void I2cBus::pinsChanged(std::uint8_t value, std::uint8_t dir) {
    value_ = value;
    dir_ = dir;
    const bool newScl = lineScl();
    const bool newSda = lineSda();
    if (newScl != scl_ && newSda != sda_) {
        if (!newScl) {
            applyScl(false);
            applySda(lineSda());
        } else {
            applySda(newSda);
            applyScl(true);
        }
    } else if (newScl != scl_) {
        applyScl(newScl);
    } else if (newSda != sda_) {
        applySda(newSda);
    }
    if (scl_) {
        checkContention();
    }
}

void I2cBus::applyScl(bool level) {
    checkPhase(!level);
    scl_ = level;
    if (level) {
        sclRoseUs_ = nowUs_;
        sclRise();
    } else {
        sclFall();
        contentionSeen_ = false;
    }
    // A slave reacts to the falling edge by driving or releasing SDA while SCL is low.
    sda_ = lineSda();
}

void I2cBus::applySda(bool level) {
    if (level == sda_) {
        return;
    }
    sda_ = level;
    if (scl_) {
        if (level) {
            riseOutside_ = false;  // a STOP set-up on an idle bus, not a clocked bit
            sclRoseUs_ = -1;
            stop();
        } else {
            checkStartSetup();
            start();
        }
        sda_ = lineSda();
    }
}

void I2cBus::checkContention() {
    if (contentionSeen_ || !masterSdaHigh() || sda_) {
        return;
    }
    contentionSeen_ = true;
    records_.violation("SDA contention: the master drives SDA high while it is pulled low");
}

void I2cBus::start() {
    const bool repeated = inTransaction_;
    if (repeated && falls_ > 0) {
        records_.violation("START inside a byte, after " + std::to_string(falls_) + " bits");
    }
    records_.busEvent(repeated ? "Sr" : "S");
    inTransaction_ = true;
    riseOutside_ = false;
    addressFrame_ = true;
    readMode_ = false;
    selected_ = nullptr;
    sending_ = -1;
    slaveLow_ = false;
    rises_ = falls_ = 0;
    shift_ = 0;
    for (I2cTarget* target : targets_) {
        target->onStart(repeated);
    }
}

void I2cBus::stop() {
    if (!inTransaction_) {
        return;  // lines coming back to idle
    }
    if (falls_ > 0) {
        records_.violation("STOP inside a byte, after " + std::to_string(falls_) + " bits");
    }
    records_.busEvent("P");
    inTransaction_ = false;
    riseOutside_ = false;
    selected_ = nullptr;
    sending_ = -1;
    slaveLow_ = false;
    for (I2cTarget* target : targets_) {
        target->onStop();
    }
}

void I2cBus::sclRise() {
    if (!inTransaction_) {
        // Clocks with SDA left to the pull-up are a bus clear (each counted); clocks with the
        // master driving SDA are data without a START.
        riseOutside_ = (dir_ & SdaPins) != 0;
        if (!riseOutside_) {
            records_.countCall("bus_clear_clock");
        }
        return;
    }
    if (rises_ < 8) {
        shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sda_ ? 1 : 0));
    } else if (rises_ == 8) {
        ackLow_ = !sda_;
    }
    ++rises_;
}

void I2cBus::sclFall() {
    if (!inTransaction_) {
        if (riseOutside_) {
            records_.violation("SCL clocked outside a transaction (no START)");
        }
        riseOutside_ = false;
        return;
    }
    if (falls_ >= rises_) {
        return;  // SCL going low after a START: no bit yet
    }
    ++falls_;
    if (falls_ == 8 && rises_ == 8) {
        // Eight data bits in: the receiver answers in the ninth.
        if (readFrame()) {
            slaveLow_ = false;
            return;
        }
        bool ack = false;
        if (addressFrame_) {
            readMode_ = (shift_ & 1) != 0;
            for (I2cTarget* target : targets_) {
                if (target->onAddress(shift_) && !selected_) {
                    selected_ = target;
                    ack = true;
                }
            }
        } else if (selected_) {
            ack = selected_->onWrite(shift_);
        }
        slaveLow_ = ack;
        return;
    }
    if (falls_ == 9 && rises_ == 9) {
        nextFrame();
        return;
    }
    if (readFrame() && sending_ >= 0 && falls_ == rises_ && falls_ < 8) {
        slaveLow_ = ((sending_ >> (7 - falls_)) & 1) == 0;
    }
}

// The ninth clock is over: log the byte and let the slave start the next one if it sends.
void I2cBus::nextFrame() {
    if (readFrame()) {
        records_.busByte(shift_, true, ackLow_);
        if (selected_) {
            selected_->onReadDone(ackLow_);
        }
    } else {
        records_.busByte(shift_, false, ackLow_);
    }
    addressFrame_ = false;
    rises_ = falls_ = 0;
    shift_ = 0;
    slaveLow_ = false;
    sending_ = -1;
    // After its read address or a byte the master acknowledged, the slave sends on.
    if (readMode_ && selected_ && ackLow_) {
        sending_ = selected_->onRead();
        if (sending_ >= 0) {
            slaveLow_ = (sending_ & 0x80) == 0;
        }
    }
}

/*
 * Plays one touch controller on a simulated I2C bus. Bus events drive phase_, and the phase
 * decides how the next event is taken, whether it is acknowledged and whether a complaint goes to
 * the records. The register array is shared by bus transfers, the direct peek and poke access and
 * the scan model. The scan has no timer of its own: it is caught up with the simulated clock just
 * before registers are used. An address write sets pointer_, which later reads and writes start
 * from and move forward.
 */
#include "sim/chip_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A complaint with the one number it names.
std::string formatted(const char* format, int value) {
    // Longer text would be cut to 63 characters and the terminator, so a new format has to stay
    // within that.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ChipModel::ChipModel(std::uint8_t address, std::uint16_t chipId, std::uint32_t scanEnable,
                     bool touches, double noise, SimRecords& records, const SimClock& clock)
    : address_(address),
      chipId_(chipId),
      scanEnable_(scanEnable),
      records_(records),
      clock_(clock) {
    scan_.configure(address, touches, noise);
    powerUp();
}

// Also clears faults and the hardware mode, so a fault has to be set after this call to last. The
// read and write counters are not reset here because each is set again before the phase that uses
// it begins.
void ChipModel::powerUp() {
    std::memset(regs_, 0, sizeof regs_);
    regs_[chipreg::ChipIdHigh] = static_cast<std::uint8_t>(chipId_ >> 8);
    regs_[chipreg::ChipIdLow] = static_cast<std::uint8_t>(chipId_ & 0xFF);
    // Lowest byte first: 0x1FFFFF becomes 0xFF, 0xFF, 0x1F, which enables ports 0 to 20.
    regs_[chipreg::ScanEnable] = static_cast<std::uint8_t>(scanEnable_);
    regs_[chipreg::ScanEnable + 1] = static_cast<std::uint8_t>(scanEnable_ >> 8);
    regs_[chipreg::ScanEnable + 2] = static_cast<std::uint8_t>(scanEnable_ >> 16);
    regs_[chipreg::ScanControl] = chipreg::ScanOn | chipreg::LowPower;
    // Comes after the defaults because the scan model is handed the finished registers.
    scan_.powerUp(regs_);
    hardwareMode_ = false;
    phase_ = Phase::Idle;
    pointer_ = 0;
    latch_ = -1;
    nackAddress_ = false;
    acksLeft_ = -1;
}

void ChipModel::updateScan() {
    scan_.advance(clock_.nowMs(), regs_);
}

void ChipModel::peek(int reg, std::uint8_t* dst, int count) {
    updateScan();
    // The caller keeps reg and reg + count - 1 inside the register array; unlike registerAt,
    // nothing is range-checked here.
    std::memcpy(dst, regs_ + reg, static_cast<std::size_t>(count));
}

void ChipModel::poke(int reg, const std::uint8_t* src, int count) {
    updateScan();
    for (int i = 0; i < count; ++i) {
        const int at = reg + i;
        const std::uint8_t old = regs_[at];
        regs_[at] = src[i];
        // The scan model gets the old value as well as the new one, and gets them at this byte's
        // turn, before any later byte of the same poke is stored.
        if (at == chipreg::ScanControl) {
            scan_.control(old, src[i], regs_);
        }
    }
}

void ChipModel::setFault(Fault fault, long value) {
    if (fault == Fault::NackAddress) {
        nackAddress_ = value != 0;
    } else if (fault == Fault::NackAfter) {
        // Zero in acksLeft_ means the acknowledgements are used up, so the healthy value 0 has to
        // become -1, no limit.
        acksLeft_ = value > 0 ? value : -1;
    }
}

void ChipModel::touch(int port, int counts) {
    updateScan();
    scan_.touch(port, counts);
}

void ChipModel::complain(const std::string& what) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "chip 0x%02X: ", address_);
    records_.violation(prefix + what);
}

// Spends one acknowledgement, or falls silent when none is left. With a limit of 3, a write gets
// its address, command and count acknowledged, and the first data byte is not. Callers check the
// protocol first, so a refused byte costs nothing.
bool ChipModel::acknowledge() {
    if (nackAddress_ || acksLeft_ == 0) {
        phase_ = Phase::Silent;
        return false;
    }
    if (acksLeft_ > 0) {
        --acksLeft_;
    }
    return true;
}

// Command is left out on purpose of the list: an address followed directly by STOP, as in a bus
// probe, draws no complaint. Refused and Silent count as finished too, which avoids a second
// complaint about the same transaction.
bool ChipModel::incomplete() const {
    switch (phase_) {
        case Phase::AddressHigh:
        case Phase::AddressLow:
        case Phase::WriteCount:
        case Phase::WriteData:
        case Phase::ReadRequested:
        case Phase::ReadAddress:
            return true;
        case Phase::Reading:
            return readSent_ < readTotal_;
        default:
            return false;
    }
}

void ChipModel::onStart(bool repeated) {
    // The one place where a START may continue a transaction. A START that is not a repeated one
    // falls through and is complained of, since ReadRequested counts as incomplete.
    if (phase_ == Phase::ReadRequested && repeated) {
        phase_ = Phase::ReadAddress;
        return;
    }
    if (incomplete()) {
        complain("START before the transaction was complete");
    }
    phase_ = Phase::Idle;
}

void ChipModel::onStop() {
    // The two specific cases must be tested before incomplete(), which is true for both and would
    // give the general message.
    if (phase_ == Phase::Reading && readSent_ < readTotal_) {
        complain("read ended after " + std::to_string(readSent_) + " of " +
                 std::to_string(readTotal_) + " bytes");
    } else if (phase_ == Phase::ReadRequested) {
        complain("STOP after a read request instead of a repeated START");
    } else if (incomplete()) {
        complain("STOP before the transaction was complete");
    }
    phase_ = Phase::Idle;
}

// The address byte holds the read flag in bit 0, and address_ is kept in the same form with that
// bit clear: a chip at 0x2E is written to at 0x2E and read at 0x2F.
bool ChipModel::onAddress(std::uint8_t addressByte) {
    // A chip that has stopped answering takes no part in the protocol, so it has nothing to
    // object to either.
    if ((addressByte & 0xFE) == address_ && (nackAddress_ || acksLeft_ == 0)) {
        phase_ = Phase::Silent;
        return false;
    }
    const bool awaitingRead = phase_ == Phase::ReadAddress;
    if ((addressByte & 0xFE) != address_) {
        if (awaitingRead) {
            complain("read request not followed by its read address");
        }
        phase_ = Phase::NotMine;
        return false;
    }
    if (addressByte & 1) {
        if (!awaitingRead) {
            complain("read address without a read request");
            phase_ = Phase::Refused;
            return false;
        }
        if (!acknowledge()) {
            return false;
        }
        // The scan is advanced once as the read begins and not in onRead, so time passing during
        // the transfer does not change the values being sent.
        updateScan();
        phase_ = Phase::Reading;
        readStart_ = pointer_;
        readSent_ = 0;
        // Asking for 4 registers sends 5 bytes, asking for 2 sends 2.
        readTotal_ = readCount_ + (readCount_ >= 3 ? 1 : 0);
        return true;
    }
    if (awaitingRead) {
        complain("read request not followed by its read address");
    }
    if (!acknowledge()) {
        return false;
    }
    phase_ = Phase::Command;
    return true;
}

// One byte the master wrote, by where the transaction stands; true: acknowledged.
bool ChipModel::onWrite(std::uint8_t b) {
    switch (phase_) {
        case Phase::Command:
            return takeCommand(b);
        case Phase::AddressHigh:
        case Phase::AddressLow:
            return takeAddressByte(b);
        case Phase::WriteCount:
            return takeWriteCount(b);
        case Phase::WriteData:
            if (!acknowledge()) {
                return false;
            }
            // The pointer moves even when the register is read-only or beyond the map; such a byte
            // is dropped but still acknowledged.
            writeFromBus(pointer_++, b);
            if (--writeLeft_ == 0) {
                phase_ = Phase::WriteDone;
            }
            return true;
        case Phase::AddressDone:
        case Phase::WriteDone:
        case Phase::ReadRequested:
            return refuse(formatted("byte 0x%02X after the end of the transaction", b));
        default:
            return false;
    }
}

// The next phase is worked out first and entered only after acknowledge(), which may itself have
// set Silent.
bool ChipModel::takeCommand(std::uint8_t b) {
    Phase next = Phase::Refused;
    if (b == chipreg::CmdSetAddress) {
        next = Phase::AddressHigh;
    } else if (b == chipreg::CmdWrite || (b & chipreg::CmdReadMask) == chipreg::CmdRead) {
        if (!hardwareMode_) {
            return refuse("register access before the switch to hardware mode");
        }
        if (b == chipreg::CmdWrite) {
            next = Phase::WriteCount;
        } else {
            readCount_ = (b & 0x1F) ? (b & 0x1F) : 32;
            next = Phase::ReadRequested;
        }
    } else {
        return refuse(formatted("unknown command byte 0x%02X", b));
    }
    if (!acknowledge()) {
        return false;
    }
    phase_ = next;
    return true;
}

// The register address, high byte first; the hardware-mode key switches the mode instead.
bool ChipModel::takeAddressByte(std::uint8_t b) {
    if (!acknowledge()) {
        return false;
    }
    if (phase_ == Phase::AddressHigh) {
        addressHigh_ = b;
        phase_ = Phase::AddressLow;
        return true;
    }
    // Bytes 0x5A, 0xA5 form the key and leave pointer_ as it was. An address past the last
    // register is accepted: reads there give 0 and writes are ignored.
    const auto reg = static_cast<std::uint16_t>((addressHigh_ << 8) | b);
    if (reg == chipreg::HardwareModeKey) {
        hardwareMode_ = true;
    } else {
        pointer_ = reg;
    }
    phase_ = Phase::AddressDone;
    return true;
}

bool ChipModel::takeWriteCount(std::uint8_t b) {
    if (b < 1 || b > 32) {
        return refuse(formatted("write count %d outside 1..32", b));
    }
    if (!acknowledge()) {
        return false;
    }
    writeLeft_ = b;
    phase_ = Phase::WriteData;
    return true;
}

// A byte the protocol does not allow: complained of, and nothing more until START or STOP.
bool ChipModel::refuse(const std::string& what) {
    complain(what);
    phase_ = Phase::Refused;
    return false;
}

// Only looks at the byte to send; onReadDone moves on. A result of -1 means there is nothing to
// send.
int ChipModel::onRead() {
    if (phase_ != Phase::Reading || readSent_ >= readTotal_) {
        return -1;
    }
    const int extra = readCount_ >= 3 ? 1 : 0;
    if (extra && readSent_ == 0) {
        // The cast brings the complement, computed as an int, back to one byte: 0x12 is sent as
        // 0xED.
        return static_cast<std::uint8_t>(~registerAt(readStart_));
    }
    return registerAt(static_cast<std::uint16_t>(readStart_ + readSent_ - extra));
}

void ChipModel::onReadDone(bool) {
    if (phase_ != Phase::Reading) {
        return;
    }
    ++readSent_;
    // Compared for equality so that a long overrun is reported once, not for every further byte.
    if (readSent_ == readTotal_ + 1) {
        complain("read past the end of the transaction");
    }
    const int extra = readCount_ >= 3 ? 1 : 0;
    // The extra byte does not count as a register. For 4 registers from 0x10, three bytes sent
    // make two registers, so the pointer stands at 0x12; an overrun cannot push it past 0x14.
    const int done = std::clamp(readSent_ - extra, 0, readCount_);
    pointer_ = static_cast<std::uint16_t>(readStart_ + done);
}

std::uint8_t ChipModel::registerAt(int reg) const {
    return (reg >= 0 && reg < chipreg::Count) ? regs_[reg] : 0x00;
}

void ChipModel::writeFromBus(int reg, std::uint8_t value) {
    if (reg >= chipreg::Count) {
        return;
    }
    // Time already elapsed must be scanned with the old register values before this write changes
    // them.
    updateScan();
    if (reg <= chipreg::PairAreaEnd) {
        if ((reg & 1) == 0) {
            latch_ = reg;
            latchValue_ = value;
            return;
        }
        // Writing 0x54 then 0x55 stores both, low byte first. An odd byte without its even partner
        // waiting is stored alone, and the waiting byte of another pair is dropped.
        if (latch_ == reg - 1) {
            store(reg - 1, latchValue_);
        }
        latch_ = -1;
    }
    store(reg, value);
}

// Applies a bus write, silently ignoring the read-only registers: scan results and thresholds
// below Delta, the three button status bytes and the chip ID.
void ChipModel::store(int reg, std::uint8_t value) {
    const bool readOnly = reg < chipreg::Delta ||
                          (reg >= chipreg::ButtonStatus && reg < chipreg::ButtonStatus + 3) ||
                          reg == chipreg::ChipIdHigh || reg == chipreg::ChipIdLow;
    if (readOnly) {
        return;
    }
    const std::uint8_t old = regs_[reg];
    regs_[reg] = value;
    if (reg == chipreg::ScanControl) {
        scan_.control(old, value, regs_);
    }
}

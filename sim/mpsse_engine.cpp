/*
 * Parses a byte stream as MPSSE commands and turns it into timed pin changes and queued reply
 * bytes. Each byte passes through a three-stage parser (opcode, header, data) whose state outlives
 * a call to execute(), and the clocking and pin commands end up in setLow(), which tells the
 * wiring the time and then the new levels. Everything that takes time adds to one counter, so a
 * pin change is stamped with the time spent so far in the current stream. Nothing runs until
 * setMpsse(true), and reset() switches the mode off again.
 */
#include "sim/mpsse_engine.h"

#include <algorithm>
#include <cstring>

#include "sim/mpsse_opcodes.h"

namespace {
// Cost of one command byte: one cycle of the 60 MHz engine clock.
constexpr double CommandByteUs = 1.0 / an108::FastClockMHz;
}  // namespace

// The wiring may be null: pin changes then go nowhere and TDO reads as 1. The engine never deletes
// it, so it must outlive the engine.
MpsseEngine::MpsseEngine(bool hChip, PinWiring* wiring)
    : hChip_(hChip), wiring_(wiring), pinCommandUs_(minimumPinCommandUs()) {}

// Three bytes at 1/60 us each make 0.05 us.
double MpsseEngine::minimumPinCommandUs() {
    return 3 * CommandByteUs;
}

// The lower bound keeps the extra time headerDone() adds for a pin command from going negative, so
// bus time never runs backwards.
void MpsseEngine::setPinCommandUs(double us) {
    pinCommandUs_ = std::max(us, minimumPinCommandUs());
}

// Queued replies and the pin command time survive a reset; dropReplies() empties the queue
// separately.
void MpsseEngine::reset() {
    mpsse_ = false;
    highValue_ = highDir_ = 0;
    divisor_ = 0;
    divideBy5_ = true;
    threePhase_ = false;
    adaptive_ = false;
    loopback_ = false;
    driveZeroLow_ = 0;
    stage_ = Stage::Opcode;
    headerHave_ = headerNeed_ = 0;
    dataLeft_ = 0;
    // All pins back to inputs: the bus sees both lines released.
    lowValue_ = 0;
    lowDir_ = 0;
    if (wiring_) {
        wiring_->streamStarts();
        wiring_->pinsChanged(lowValue_, drivenLow());
    }
}

// Switching in either direction drops a half-received command, so the next byte executed is read
// as an opcode. Clock settings and pin latches stay as they were.
void MpsseEngine::setMpsse(bool on) {
    mpsse_ = on;
    stage_ = Stage::Opcode;
}

// On an H chip with divide-by-5 off, divisor 149 gives 150 * 2 / 60 = 5 us, or 200 kHz. With it
// on, or on another chip, divisor 0 gives 2 / 12 = 0.167 us, or 6 MHz.
double MpsseEngine::tckPeriodUs() const {
    const double baseMHz = (hChip_ && !divideBy5_) ? an108::FastClockMHz : an108::SlowClockMHz;
    return (1.0 + divisor_) * 2.0 / baseMHz;
}

double MpsseEngine::bitPeriodUs() const {
    return tckPeriodUs() * (threePhase_ ? 1.5 : 1.0);
}

double MpsseEngine::execute(const std::uint8_t* data, std::size_t length) {
    busUs_ = 0;
    if (!mpsse_) {
        return 0;  // outside MPSSE mode the bytes would go out as serial data, not commands
    }
    if (wiring_) {
        wiring_->streamStarts();
    }
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        // Parameter and data bytes are charged too, on top of the clocking they cause. At 6 MHz,
        // 0x11 0x00 0x00 0xA5 costs 4 / 60 us for its bytes and 8 * 0.167 us for its bits, 1.4 us
        // in all.
        busUs_ += CommandByteUs;
        switch (stage_) {
            case Stage::Opcode:
                opcode(b);
                break;
            case Stage::Header:
                header_[headerHave_++] = b;
                if (headerHave_ == headerNeed_) {
                    headerDone();
                }
                break;
            case Stage::Data:
                dataByte(b);
                break;
        }
    }
    return busUs_;
}

// Taking replies only advances replyHead_; the storage is freed once the queue has been read to
// its end. replyHead_ and sentImmediately_ are both indexes into replies_, so they must return to
// 0 together with the clear.
std::size_t MpsseEngine::takeReplies(std::uint8_t* dst, std::size_t max) {
    const std::size_t n = std::min(max, repliesWaiting());
    if (n > 0) {
        std::memcpy(dst, replies_.data() + replyHead_, n);
    }
    replyHead_ += n;
    if (replyHead_ == replies_.size()) {
        replies_.clear();
        sentImmediately_ = replyHead_ = 0;
    }
    return n;
}

void MpsseEngine::dropReplies() {
    replies_.clear();
    sentImmediately_ = replyHead_ = 0;
    late_.clear();
}

void MpsseEngine::holdBack(std::size_t count) {
    // Limiting count to the unread replies keeps the resize from cutting below replyHead_, which
    // would make repliesWaiting() wrap around.
    count = std::min(count, repliesWaiting());
    late_.insert(late_.end(), replies_.end() - static_cast<std::ptrdiff_t>(count), replies_.end());
    replies_.resize(replies_.size() - count);
    // Held-back bytes lose their Send Immediate mark, and releaseLate() does not restore it.
    sentImmediately_ = std::min(sentImmediately_, replies_.size());
}

void MpsseEngine::releaseLate() {
    replies_.insert(replies_.end(), late_.begin(), late_.end());
    late_.clear();
}

bool MpsseEngine::isDataCommand(std::uint8_t op) const {
    // Accepts 0x10 to 0x3F: the top two bits must be clear and at least one of write and read set.
    // TMS opcodes have 0x40 set, so they get the bad command answer.
    return (op & 0xC0) == 0 && (op & (an108::DoWrite | an108::DoRead)) != 0;
}

int MpsseEngine::headerLength(std::uint8_t op) const {
    if (isDataCommand(op)) {
        return (op & an108::BitMode) ? 1 : 2;
    }
    switch (op) {
        case an108::SetBitsLow:
        case an108::SetBitsHigh:
        case an108::SetClockDivisor:
            return 2;
        case an108::DriveZero:
            return hChip_ ? 2 : -1;
        case an108::GetBitsLow:
        case an108::GetBitsHigh:
        case an108::LoopbackOn:
        case an108::LoopbackOff:
        case an108::SendImmediate:
            return 0;
        case an108::DivideBy5Off:
        case an108::DivideBy5On:
        case an108::ThreePhaseOn:
        case an108::ThreePhaseOff:
        case an108::AdaptiveOn:
        case an108::AdaptiveOff:
            return hChip_ ? 0 : -1;
        case an108::ClockBits:
            return hChip_ ? 1 : -1;
        case an108::ClockBytes:
            return hChip_ ? 2 : -1;
        default:
            return -1;
    }
}

void MpsseEngine::opcode(std::uint8_t op) {
    op_ = op;
    const int need = headerLength(op);
    // The stage stays at Opcode, so whatever follows a rejected opcode is itself parsed as
    // opcodes, parameters included. An H-only opcode such as 0x8A takes this path on other chips.
    if (need < 0) {
        reply(an108::BadCommand);
        reply(op);
        return;
    }
    if (need > 0) {
        stage_ = Stage::Header;
        headerHave_ = 0;
        headerNeed_ = need;
        return;
    }
    switch (op) {
        case an108::GetBitsLow:
            reply(lowPinLevels());
            break;
        // A latch of 0x05 with direction 0x0F reads as 0xF5.
        case an108::GetBitsHigh:
            // Nothing is wired to the high byte: its inputs read as pulled up.
            reply(static_cast<std::uint8_t>((highValue_ & highDir_) | ~highDir_));
            break;
        case an108::LoopbackOn:
            loopback_ = true;
            break;
        case an108::LoopbackOff:
            loopback_ = false;
            break;
        case an108::SendImmediate:
            // Marks the end of the queue as an absolute index, counting replies already taken but
            // not yet cleared; repliesSentImmediately() subtracts those.
            sentImmediately_ = replies_.size();
            break;
        case an108::DivideBy5Off:
            divideBy5_ = false;
            break;
        case an108::DivideBy5On:
            divideBy5_ = true;
            break;
        case an108::ThreePhaseOn:
            threePhase_ = true;
            break;
        case an108::ThreePhaseOff:
            threePhase_ = false;
            break;
        case an108::AdaptiveOn:
            adaptive_ = true;
            break;
        case an108::AdaptiveOff:
            adaptive_ = false;
            break;
        default:
            break;
    }
}

void MpsseEngine::headerDone() {
    // Going back to Opcode first covers the commands that end with their header. A write command
    // overrides it below, because its data bytes are still to come.
    finish();
    const std::uint8_t op = op_;
    if (isDataCommand(op)) {
        const bool bits = (op & an108::BitMode) != 0;
        // Lengths are sent as one less than the count: 0x02 0x00 means 3 bytes and 0xFF 0xFF means
        // 65536, which needs more than 16 bits. A bit-mode write has a single data byte whatever
        // its bit count.
        const std::uint32_t count =
            bits ? 1u : (static_cast<std::uint32_t>(header_[0]) | (header_[1] << 8)) + 1u;
        if (op & an108::DoWrite) {
            stage_ = Stage::Data;
            dataLeft_ = count;
            return;
        }
        // A read without a write needs no more input, so all its clocking and replies happen while
        // the last header byte is executed.
        if (bits) {
            reply(clock((header_[0] & 7) + 1, 0, op, nextJunk()));
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                reply(clock(8, 0, op, 0));
            }
        }
        return;
    }
    switch (op) {
        case an108::SetBitsLow:
            // execute() has already charged the command's three bytes, so only the remainder is
            // added. It comes before setLow() so that the pins change at the end of the command's
            // time.
            busUs_ += pinCommandUs_ - 3 * CommandByteUs;
            setLow(header_[0], header_[1]);
            break;
        case an108::SetBitsHigh:
            busUs_ += pinCommandUs_ - 3 * CommandByteUs;
            highValue_ = header_[0];
            highDir_ = header_[1];
            break;
        case an108::DriveZero:
            driveZeroLow_ = header_[0];  // nothing is wired to the high byte
            setLow(lowValue_, lowDir_);
            break;
        case an108::SetClockDivisor:
            divisor_ = static_cast<std::uint16_t>(header_[0] | (header_[1] << 8));
            break;
        case an108::ClockBits:
            // With no flags set, clock() neither moves TDI nor samples TDO, and its result is
            // dropped.
            clock((header_[0] & 7) + 1, 0, 0, 0);
            break;
        case an108::ClockBytes: {
            const std::uint32_t count = (header_[0] | (header_[1] << 8)) + 1u;
            for (std::uint32_t i = 0; i < count; ++i) {
                clock(8, 0, 0, 0);
            }
            break;
        }
        default:
            break;
    }
}

void MpsseEngine::dataByte(std::uint8_t b) {
    const std::uint8_t op = op_;
    const bool bits = (op & an108::BitMode) != 0;
    const std::uint8_t in =
        bits ? clock((header_[0] & 7) + 1, b, op, nextJunk()) : clock(8, b, op, 0);
    if (op & an108::DoRead) {
        reply(in);
    }
    // The counter is always at least 1 here, since headerDone() enters the Data stage with a count
    // of one or more.
    if (--dataLeft_ == 0) {
        finish();
    }
}

// One TCK pulse per bit: the first edge leaves the idle level set by 0x80, the second returns
// to it. A -ve command changes or samples data on whichever of the two edges is the falling one.
std::uint8_t MpsseEngine::clock(int bits, std::uint8_t out, std::uint8_t flags, std::uint8_t in) {
    // From an idle-low clock the first edge rises and the second falls. Opcode 0x31 (write on
    // falling, read on rising) then sets TDI before the rising edge and samples TDO at that edge.
    const bool idleHigh = (lowValue_ & adbus::Tck) != 0;
    const bool outFirst = (flags & an108::WriteOnFalling) ? idleHigh : !idleHigh;
    const bool inFirst = (flags & an108::ReadOnFalling) ? idleHigh : !idleHigh;
    const bool doOut = (flags & an108::DoWrite) != 0;
    const bool doIn = (flags & an108::DoRead) != 0;
    const bool lsb = (flags & an108::LsbFirst) != 0;
    // Each edge comes half a TCK period after the one before (the previous bit's second edge or
    // the end of the command before). Three-phase clocking adds a third half period after the
    // second edge, holding the data with the clock back at its idle level.
    const double half = tckPeriodUs() / 2;
    auto withTdi = [this](bool level) {
        return static_cast<std::uint8_t>(level ? (lowValue_ | adbus::Tdi)
                                               : (lowValue_ & ~adbus::Tdi));
    };
    for (int i = 0; i < bits; ++i) {
        const bool bit = lsb ? ((out >> i) & 1) : ((out >> (7 - i)) & 1);
        bool sample = false;
        // Data for an edge-2 write is set up while the clock still idles (after the previous
        // bit's edge 2, which is the same moment as far as the lines can tell).
        if (doOut && !outFirst) {
            setLow(withTdi(bit), lowDir_);
        }
        // TDO is sensed before the clock toggles, so the bit is the level from before the wiring
        // reacts to this edge.
        if (doIn && inFirst) {
            sample = senseTdo();
        }
        busUs_ += half;
        setLow(lowValue_ ^ adbus::Tck, lowDir_);
        // The clock edge and the data change are two separate calls at the same time stamp, clock
        // first. On I2C this keeps SDA from moving while SCL is still high.
        if (doOut && outFirst) {
            setLow(withTdi(bit), lowDir_);
        }
        if (doIn && !inFirst) {
            sample = senseTdo();
        }
        busUs_ += half;
        setLow(lowValue_ ^ adbus::Tck, lowDir_);
        if (threePhase_) {
            busUs_ += half;
        }
        if (doIn) {
            in = lsb ? static_cast<std::uint8_t>((in >> 1) | (sample ? 0x80 : 0))
                     : static_cast<std::uint8_t>((in << 1) | (sample ? 1 : 0));
        }
    }
    return in;
}

std::uint8_t MpsseEngine::drivenLow() const {
    // With direction 0x03 and drive-zero mask 0x02, a latch of 0x03 drives only pin 0, while a
    // latch of 0x01 drives both.
    return static_cast<std::uint8_t>(lowDir_ & ~(driveZeroLow_ & lowValue_));
}

void MpsseEngine::setLow(std::uint8_t value, std::uint8_t dir) {
    const std::uint8_t oldValue = lowValue_, oldDriven = drivenLow();
    lowValue_ = value;
    lowDir_ = dir;
    // Compares what is driven, not the raw direction: a direction change on a drive-zero pin whose
    // latch stays 1 alters nothing on the wire and is not reported.
    if (value == oldValue && drivenLow() == oldDriven) {
        return;
    }
    if (wiring_) {
        wiring_->timeIs(busUs_, bitPeriodUs());
        wiring_->pinsChanged(value, drivenLow());
    }
}

std::uint8_t MpsseEngine::lowPinLevels() const {
    return wiring_ ? wiring_->sense(lowValue_, drivenLow()) : lowValue_;
}

bool MpsseEngine::senseTdo() const {
    // Loopback takes the TDI latch itself, whatever its direction, and does not consult the
    // wiring.
    if (loopback_) {
        return (lowValue_ & adbus::Tdi) != 0;
    }
    const std::uint8_t levels = wiring_ ? wiring_->sense(lowValue_, drivenLow()) : 0xFF;
    return (levels & adbus::Tdo) != 0;
}

// The bits of a short read above the ones clocked in are whatever the shift register held.
std::uint8_t MpsseEngine::nextJunk() {
    // A xorshift step turns a nonzero state into another nonzero one, but zero would stay zero
    // forever, which is why setJunkState() replaces 0 with 1. The same seed and commands give the
    // same junk; bit-mode writes advance it too.
    junk_ ^= junk_ << 13;
    junk_ ^= junk_ >> 17;
    junk_ ^= junk_ << 5;
    return static_cast<std::uint8_t>(junk_ >> 11);
}

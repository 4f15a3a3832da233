#ifndef PVSIM_MPSSE_ENGINE_H
#define PVSIM_MPSSE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/pin_wiring.h"

// The command processor of one adapter channel in MPSSE mode. Bytes are executed one at a time
// as they arrive, so a command may be split across writes. Replies queue until read. Bus time
// counts one TCK period per clocked bit (1.5 with three-phase clocking), one 60 MHz engine
// cycle per command byte, and for a pin command (0x80, 0x82) the time it takes as a whole.
class MpsseEngine {
public:
    // hChip: FT2232H/FT4232H/FT232H, with the 60 MHz clock and the H-only opcodes.
    MpsseEngine(bool hChip, PinWiring* wiring);

    // The time a pin-setting command takes, from one pin change to the next (at least its three
    // bytes' engine cycles).
    void setPinCommandUs(double us);
    static double minimumPinCommandUs();

    // Power-up / bit-mode reset: pins inputs, divide-by-5 on, divisor 0, parser idle.
    void reset();
    // Bytes are executed only while the MPSSE mode is on.
    void setMpsse(bool on);
    bool mpsse() const { return mpsse_; }

    // Executes the bytes and returns the bus time they took in microseconds.
    double execute(const std::uint8_t* data, std::size_t length);

    std::size_t repliesWaiting() const { return replies_.size() - replyHead_; }
    std::size_t takeReplies(std::uint8_t* dst, std::size_t max);
    // Replies at the front of the queue that a Send Immediate (0x87) behind them released:
    // the adapter sends them without waiting for its latency timer.
    std::size_t repliesSentImmediately() const {
        return sentImmediately_ > replyHead_ ? sentImmediately_ - replyHead_ : 0;
    }
    // Empties the queue, held-back replies included.
    void dropReplies();
    // The newest count replies leave the queue until releaseLate() puts them back at its end:
    // replies still on their way to the host.
    void holdBack(std::size_t count);
    void releaseLate();
    // A byte that answers no command, queued as if the engine had sent it (a fault).
    void strayReply(std::uint8_t b) { reply(b); }

    std::uint8_t lowValue() const { return lowValue_; }
    // The levels on the low pins: outputs read back their latch, inputs what drives them.
    std::uint8_t lowPinLevels() const;
    std::uint8_t lowDir() const { return lowDir_; }
    double tckPeriodUs() const;
    // One clocked bit on the wire: a TCK period, 1.5 with three-phase clocking.
    double bitPeriodUs() const;

    void setJunkState(std::uint32_t state) { junk_ = state ? state : 1; }

private:
    enum class Stage { Opcode, Header, Data };

    void opcode(std::uint8_t op);
    void headerDone();
    void dataByte(std::uint8_t b);
    void finish() { stage_ = Stage::Opcode; }
    bool isDataCommand(std::uint8_t op) const;
    int headerLength(std::uint8_t op) const;  // -1: not a command of this chip

    std::uint8_t clock(int bits, std::uint8_t out, std::uint8_t flags, std::uint8_t in);
    void setLow(std::uint8_t value, std::uint8_t dir);
    // The directions the pins see: a drive-zero pin let go where its latch is 1.
    std::uint8_t drivenLow() const;
    bool senseTdo() const;
    std::uint8_t nextJunk();
    void reply(std::uint8_t b) { replies_.push_back(b); }

    bool hChip_;
    PinWiring* wiring_;
    bool mpsse_ = false;

    std::uint8_t lowValue_ = 0, lowDir_ = 0, highValue_ = 0, highDir_ = 0;
    std::uint16_t divisor_ = 0;
    bool divideBy5_ = true;
    bool threePhase_ = false;
    bool adaptive_ = false;  // no effect: nothing returns RTCK on this bench
    bool loopback_ = false;
    std::uint8_t driveZeroLow_ = 0;  // low pins in drive-zero mode
    double pinCommandUs_ = 0;

    Stage stage_ = Stage::Opcode;
    std::uint8_t op_ = 0;
    std::uint8_t header_[2] = {0, 0};
    int headerHave_ = 0;
    int headerNeed_ = 0;
    std::uint32_t dataLeft_ = 0;

    double busUs_ = 0;  // engine time since the start of the current stream
    std::vector<std::uint8_t> replies_;
    std::size_t replyHead_ = 0;
    std::size_t sentImmediately_ = 0;  // end of the replies released by the last 0x87
    std::vector<std::uint8_t> late_;
    std::uint32_t junk_ = 0x9E3779B9u;
};

#endif

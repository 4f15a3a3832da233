#pragma once

#include <cstdint>
#include <vector>

#include "link/cmd_buffer.h"
#include "link/conn_interface.h"
#include "link/my_ft_spi.h"

// The adapter as an I2C master. The adapter has no I2C engine in MPSSE mode, so START and
// STOP are pin changes and bytes and acknowledge bits are clocked with the byte and bit
// commands. A whole register access (all its transactions) is built into one stream, sent in
// one USB write and answered by one exact-length read; acknowledge bits are examined only
// afterwards, so a slave that does not answer still sees every transaction run to its STOP.
class CMyFtI2c : public CMyFtSpi {
public:
    CMyFtI2c() = default;
    ~CMyFtI2c() override;

    // Open, 200 kHz, the bus clear (AppendLineRecovery), and both lines released (SCL high,
    // SDA high, then inputs).
    int OpenI2c();
    // Sends the command buffer and reads one reply per replyKinds entry. Checks every
    // acknowledge (the first that is high fails with "No ACK!") and only then copies the kept
    // data bytes, in order, up to room of them, to destination (if given). Nothing is written
    // to destination on failure. The buffers are left as they are.
    int Execute(uint8_t* destination, int room, int* copiedOut);

    // Register accesses of the slave at slave (the address byte as sent for a write); each
    // resets the buffers and costs one USB write and one read.
    int SetAdr(uint8_t slave, int address);
    // On failure the destination is not written.
    int ReadRegs(uint8_t slave, int reg, uint8_t* destination, int count);
    // Reads of one slave, each its own ReadRegs exchange, their streams written one behind the
    // other before the first one's replies are read (I2cReadRegsTogether): ok[k] per read, the
    // number that succeeded returned.
    int ReadRegsTogether(uint8_t slave, const RegRead* reads, int count, int* ok);
    // On failure the transactions before the one that failed have reached the chip.
    int WriteRegs(uint8_t slave, int reg, const uint8_t* source, int count);
    // The clock is shared by every slave on the bus.
    int SetClock(int kHz, bool quietResync = false) { return CMyFtSpi::SetClock(kHz, quietResync); }
    // Register address 0x5AA5 at 20 kHz puts the chip into hardware mode; the clock is back
    // at 200 kHz afterwards whatever the outcome.
    int SwitchToHardwareMode(uint8_t slave);
    // Address-only transactions (START, the slave byte of a write, STOP) to count slaves, all
    // in one stream: one USB write, one read, one acknowledge reply per slave. answered[i] = 1
    // where slaves[i] acknowledged. A chip sees its address and a STOP, nothing it acts on.
    // Fails only when the exchange itself fails; then answered is not written.
    int ProbeSlaves(const uint8_t* slaves, int count, uint8_t* answered);

    // The primitives append to the command buffer and change the low pin byte; nothing is sent.
    void SetSda(int level);
    void SetScl(int level);
    void DriveSda(int on);
    void Hold();
    void ReleaseBus();
    void Start();
    void Stop();
    // Clocks the byte out and the slave's acknowledge bit in (one reply, kind 1).
    void WriteByte(uint8_t byte);
    // Clocks one byte in (one reply, kind 0, or kind 2 when it is not kept) and acknowledges
    // it. The acknowledge is low for last = 1 as well: opcode 0x13 sends bit 7 of its data
    // byte, 0 in both cases.
    void ReadByte(int last, bool keep = true);

    const CmdBuffer& Commands() const { return command; }
    const CmdBuffer& ReplyKinds() const { return replyKinds; }

    // Kinds of reply bytes: the slave's acknowledge bit, a data byte handed to the caller, a
    // data byte clocked in and dropped.
    static constexpr uint8_t kAckReply = 1;
    static constexpr uint8_t kDataReply = 0;
    static constexpr uint8_t kDroppedReply = 2;

protected:
    // The bus clear at the bus clock: it ends the transaction of any slave a cut stream left
    // inside one and frees SDA (link/README.md, "Out of step"). The pin fields are left as
    // they were.
    void AppendLineRecovery(CmdBuffer& buffer) override;

private:
    void ResetAccess();
    // The stream sent in one write and its replies read into replies, under the lock; a reply
    // count that does not come out exact marks the adapter out of step.
    int SendAndRead();
    // Every acknowledge of replies checked against kinds, then the kept bytes copied to
    // destination (up to room). 0 with "No ACK!" when one is high; destination untouched.
    int CheckAndCopy(std::vector<uint8_t>& replyBytes, const uint8_t* kinds, int n,
                     uint8_t* destination, int room, int* copiedOut);
    void AppendAddressPhase(uint8_t slave, int reg);
    // The stream and reply kinds of a ReadRegs, in the buffers.
    void BuildRead(uint8_t slave, int reg, int count);
    int FailedRead(int reg, int count);

    // ReadRegsTogether's streams, kinds and replies, kept for the next batch.
    struct Pending {
        std::vector<uint8_t> stream;
        std::vector<uint8_t> kinds;
        std::vector<uint8_t> replies;
    };
    Pending pending[kMaxUnread];

    CmdBuffer command;
    CmdBuffer replyKinds;
    std::vector<uint8_t> replies;
};

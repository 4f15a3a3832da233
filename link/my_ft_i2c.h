#pragma once

#include <cstdint>
#include <vector>

#include "link/cmd_buffer.h"
#include "link/my_ft_spi.h"

struct I2cConnection;

// The adapter as an I2C master. The adapter has no I2C engine in MPSSE mode, so START and
// STOP are pin changes and bytes and acknowledge bits are clocked with the byte and bit
// commands. A whole register access (all its transactions) is built into one stream, sent in
// one USB write and answered by one exact-length read; acknowledge bits are examined only
// afterwards, so a slave that does not answer still sees every transaction run to its STOP.
class CMyFtI2c : public CMyFtSpi {
public:
    CMyFtI2c() = default;
    ~CMyFtI2c() override;

    // Open, 200 kHz, and both lines released (SCL high, SDA high, then inputs).
    int OpenI2c();
    // Sends the command buffer and reads one reply per replyKinds entry. Fails with "No ACK!"
    // on the first acknowledge bit that is high; copies up to room data bytes to destination
    // (if given) in order. The buffers are left as they are.
    int Execute(uint8_t* destination, int room, int* copiedOut);

    // Register accesses; each resets the buffers and costs one USB write and one read.
    int SetAdr(I2cConnection& connection, int address);
    // On failure the destination is not written.
    int ReadRegs(I2cConnection& connection, int reg, uint8_t* destination, int count);
    // On failure the transactions before the one that failed have reached the chip.
    int WriteRegs(I2cConnection& connection, int reg, const uint8_t* source, int count);
    // The clock is shared by every slave on the bus.
    int SetClock(int kHz) { return CMyFtSpi::SetClock(kHz); }
    // Register address 0x5AA5 at 20 kHz puts the chip into hardware mode; the clock is back
    // at 200 kHz afterwards whatever the outcome.
    int SwitchToHardwareMode(I2cConnection& connection);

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
    // Clocks one byte in (one reply, kind 0) and acknowledges it. The acknowledge is low for
    // last = 1 as well: opcode 0x13 sends bit 7 of its data byte, 0 in both cases.
    void ReadByte(int last);

    const CmdBuffer& Commands() const { return command; }
    const CmdBuffer& ReplyKinds() const { return replyKinds; }

    // Kinds of reply bytes.
    static constexpr uint8_t kAckReply = 1;
    static constexpr uint8_t kDataReply = 0;

private:
    void ResetAccess(I2cConnection& connection);
    void AppendAddressPhase(I2cConnection& connection, int reg);
    // Executes into a scratch area of one byte per keepMask entry and hands the kept ones on.
    int Collect(I2cConnection& connection, uint8_t* destination, int count);

    CmdBuffer command;
    CmdBuffer replyKinds;
    std::vector<uint8_t> replies;
    std::vector<uint8_t> scratch;
};

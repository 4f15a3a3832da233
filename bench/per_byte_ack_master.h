#pragma once

#include <cstdint>

#include "link/cmd_buffer.h"
#include "link/my_ft_i2c.h"

// The chip's register accesses done the way the per-byte-acknowledge I2C-over-MPSSE libraries
// drive an adapter: every byte the master writes is a USB round trip of its own, and its
// acknowledge is checked before the next byte goes out. It is the link's own adapter (same
// set-up, clock, pins, send and exact read), so only the exchange pattern differs from
// CMyFtI2c's one stream per access. It is given the benefit of the doubt: START and STOP ride
// along with the next exchange instead of costing writes of their own, and the data bytes of a
// read transaction come back in one exchange rather than one each.
class PerByteAckMaster : public CMyFtI2c {
public:
    // The results of ReadRegs / WriteRegs, and like them nothing is written to destination
    // when an access fails ("No ACK!", a failed write, a reply time-out).
    int ReadRegsAckingEachByte(uint8_t slave, int reg, uint8_t* destination, int count);
    int WriteRegsAckingEachByte(uint8_t slave, int reg, const uint8_t* source, int count);

private:
    // One low-pin command with SCL and SDA as given (SDA driven or released), repeated to
    // hold the state as long as the link's primitives do.
    void Lines(int scl, int sda, int driveSda, int repeat = 1);
    void AppendStart();
    void AppendStop();
    // Sends what is pending and the byte, reads its acknowledge back and checks it; on "No
    // ACK!" the transaction is ended with a STOP.
    int SendByte(uint8_t byte);
    // Clocks n bytes in, acknowledging all but the last, then STOP; one exchange.
    int ReceiveBytes(uint8_t* destination, int n);
    // The set-address transaction, its STOP left pending.
    int AddressPhase(uint8_t slave, int reg);
    // What is pending, in one write; then exactly n replies.
    int Exchange(uint8_t* replies, int n);

    CmdBuffer pending_;
};

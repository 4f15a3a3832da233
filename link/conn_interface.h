#pragma once

#include <cstdint>
#include <vector>

// The record of transport operations at the head of every connection. The transport's own
// data follows it in the same object, so the pointer is also the transport's connection.
// Every entry takes the connection itself as its first argument.
struct ConnInterface {
    void (*Close)(ConnInterface* conn);
    // register: low 16 bits used. 1 = all count bytes moved, 0 = failure (reason in the error
    // text).
    int (*ReadRegs)(ConnInterface* conn, int reg, uint8_t* dst, int count);
    int (*WriteRegs)(ConnInterface* conn, int reg, const uint8_t* src, int count);
    // Two entries kept for the record's shape; they do nothing and return 1.
    int (*Reserved4)(ConnInterface* conn);
    int (*Reserved5)(ConnInterface* conn);
};

// I2C over the shared adapter; the only transport the link provides.
constexpr int CONN_I2C = 4;

// Opens a connection of the given type; for CONN_I2C, address's low 8 bits are the slave
// address byte. Returns nothing on failure, with the reason in the error text and nothing
// left open.
ConnInterface* OpenConnection(int connType, int address, int options);

// The I2C transport (i2c_connection.cpp), as far as users of a connection see it.

// Opens a connection to the slave at slaveAddressByte. The first connection opens the shared
// adapter; every connection switches its slave to hardware mode. Returns nothing on failure,
// with nothing left open by this call.
ConnInterface* OpenI2cConnection(uint8_t slaveAddressByte, int options);
// Sets the clock of the shared adapter, common to every slave on the bus. 1 / 0.
int I2cSetClock(ConnInterface* conn, int kHz);
// One register read among several sent together (I2cReadRegsTogether).
struct RegRead {
    int reg;
    uint8_t* dst;
    int count;
    // Counts only when the read before it succeeded, as a second read that a failed first
    // one would have kept from being made: otherwise it fails with no text.
    bool afterPrevious = false;
};
// The reads, each its own exchange as ReadRegs makes it (one stream, one write, one exact
// read, every acknowledge checked before its destination is written), with each stream written
// before the replies of the one before it are read, so that its reply latency passes while the
// next one is on the bus. ok[k] is 1 or 0, each read failing or not as it would alone, with
// its text in the error text, in order. Once a read has left the adapter out of step, the reads
// after it go alone, each behind its resync, as they would have. Counts of 1 .. 256 bytes; at
// most CMyFtSpi::kMaxUnread (4) reads, more are not made (ok 0, no text). Through a connection
// of another transport the reads go one after another. Returns the number that succeeded.
int I2cReadRegsTogether(ConnInterface* conn, const RegRead* reads, int count, int* ok);
// The slave address byte an I2C connection was opened with.
uint8_t I2cSlaveAddress(const ConnInterface* conn);

// 7-bit addresses the bus probe asks, as the I2C specification leaves them to devices.
constexpr uint8_t kFirstProbedAddress = 0x08;
constexpr uint8_t kLastProbedAddress = 0x77;
// The slave address bytes (7-bit address shifted left by one) of kFirstProbedAddress to
// kLastProbedAddress that acknowledge an address-only transaction, in ascending order: one
// exchange with the shared adapter. With no connection open the adapter is opened for the
// probe and closed again. 1 / 0 (the reason in the error text; answering is then empty).
int I2cProbeBus(std::vector<uint8_t>* answering);

// For a connection opened again while others stay open: when the shared adapter is out of step
// (an exchange failed and could not resync, as when the adapter was unplugged), closes it and
// searches and opens it again as the first connection did, for every open connection. 1 when
// the adapter is in step or no connection is open; 0 with the reason otherwise.
int I2cRecoverAdapter();

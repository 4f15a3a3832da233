#ifndef PVSIM_I2C_TARGET_H
#define PVSIM_I2C_TARGET_H

#include <cstdint>

// A slave on the simulated I2C bus, told what the bus framing saw on the lines.
class I2cTarget {
public:
    virtual ~I2cTarget() = default;
    virtual void onStart(bool repeated) = 0;
    virtual void onStop() = 0;
    // The first byte after a START, seen by every slave; true to acknowledge it.
    virtual bool onAddress(std::uint8_t addressByte) = 0;
    // A byte the master wrote to this slave after it acknowledged its address; true to ack.
    virtual bool onWrite(std::uint8_t b) = 0;
    // The next byte to send in a read, or -1 to leave SDA released. Asked before its first bit.
    virtual int onRead() = 0;
    // The master's acknowledge bit after a read byte has been clocked completely.
    virtual void onReadDone(bool acked) = 0;
};

#endif

#pragma once

#include <cstdint>

#include "link/cmd_buffer.h"
#include "link/conn_interface.h"

class CMyFtI2c;

// One I2C slave on the shared adapter. The record starts with its ConnInterface, so the
// ConnInterface pointer handed out is the connection itself.
struct I2cConnection : ConnInterface {
    // The 7-bit address shifted left by one, as sent for a write; reads set bit 0.
    uint8_t slaveAddress = 0;
    // One entry per data byte the access being built reads: 0 = hand on, 1 = drop.
    CmdBuffer keepMask;
};

// Opens a connection to the slave at slaveAddressByte. The first connection opens the shared
// adapter; every connection switches its slave to hardware mode. Returns nothing on failure,
// with nothing left open by this call.
ConnInterface* OpenI2cConnection(uint8_t slaveAddressByte, int options);

// Sets the clock of the shared adapter, common to every slave on the bus. 1 / 0.
int I2cSetClock(ConnInterface* conn, int kHz);

// Number of open I2C connections; the shared adapter is open while it is above 0.
int I2cConnectionCount();

// The one adapter object behind every I2C connection.
CMyFtI2c& SharedI2cAdapter();

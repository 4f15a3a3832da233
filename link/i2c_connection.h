#pragma once

#include <cstdint>

#include "link/conn_interface.h"

class CMyFtI2c;

// One I2C slave on the shared adapter: the connection record and the slave it talks to. The
// record starts with its ConnInterface, so the ConnInterface pointer handed out is the
// connection itself. Opened by OpenI2cConnection (conn_interface.h).
struct I2cConnection : ConnInterface {
    // The 7-bit address shifted left by one, as sent for a write; reads set bit 0.
    uint8_t slaveAddress = 0;
};

// Number of open I2C connections; the shared adapter is open while it is above 0.
int I2cConnectionCount();

// The one adapter object behind every I2C connection.
CMyFtI2c& SharedI2cAdapter();

/*
 * Hands out connection records that each carry one slave address while all of them share a single
 * adapter. A count of live records drives that adapter: the first one opens it and pulls the
 * writer line low, and closing the last raises the line and closes it. Register reads and writes
 * pass the record's address to the shared adapter. Probing and recovery consult the same count to
 * decide whether the adapter is theirs to open, close or leave alone.
 */
#include "link/i2c_connection.h"

#include "link/my_ft_i2c.h"

namespace {

int g_connectionCount = 0;

I2cConnection& AsI2c(ConnInterface* conn) {
    return *static_cast<I2cConnection*>(conn);
}

const I2cConnection& AsI2c(const ConnInterface* conn) {
    return *static_cast<const I2cConnection*>(conn);
}

// Also the failure path of OpenI2cConnection, so the count must already include this record when
// it runs.
void CloseI2c(ConnInterface* conn) {
    CMyFtI2c& adapter = SharedI2cAdapter();
    --g_connectionCount;
    if (g_connectionCount == 0 && adapter.IsOpen()) {
        adapter.WriterLineHigh();
        adapter.Close();
    }
    delete &AsI2c(conn);
}

int ReadRegsI2c(ConnInterface* conn, int reg, uint8_t* dst, int count) {
    return SharedI2cAdapter().ReadRegs(AsI2c(conn).slaveAddress, reg, dst, count);
}

int WriteRegsI2c(ConnInterface* conn, int reg, const uint8_t* src, int count) {
    return SharedI2cAdapter().WriteRegs(AsI2c(conn).slaveAddress, reg, src, count);
}

int Succeed(ConnInterface*) {
    return 1;
}

}  // namespace

CMyFtI2c& SharedI2cAdapter() {
    static CMyFtI2c adapter;
    return adapter;
}

ConnInterface* OpenI2cConnection(uint8_t slaveAddressByte, int /*options*/) {
    auto* connection = new I2cConnection{};
    // Close may run before the entries are filled in for the caller.
    connection->Close = CloseI2c;
    // Counted before anything can fail, because CloseI2c takes one off on each failure path.
    ++g_connectionCount;
    CMyFtI2c& adapter = SharedI2cAdapter();
    if (g_connectionCount == 1) {
        if (!adapter.OpenI2c()) {
            CloseI2c(connection);
            return nullptr;
        }
        adapter.WriterLineLow();
    }
    connection->slaveAddress = slaveAddressByte;
    if (!adapter.SwitchToHardwareMode(connection->slaveAddress)) {
        CloseI2c(connection);
        return nullptr;
    }
    connection->ReadRegs = ReadRegsI2c;
    connection->WriteRegs = WriteRegsI2c;
    connection->Reserved4 = Succeed;
    connection->Reserved5 = Succeed;
    return connection;
}

// The clock belongs to the shared adapter, so a change reaches every open connection.
int I2cSetClock(ConnInterface* /*conn*/, int kHz) {
    return SharedI2cAdapter().SetClock(kHz);
}

int I2cReadRegsTogether(ConnInterface* conn, const RegRead* reads, int count, int* ok) {
    // The function pointer shows whether the record is an I2cConnection; only then is the cast in
    // AsI2c valid.
    if (conn->ReadRegs == ReadRegsI2c) {
        return SharedI2cAdapter().ReadRegsTogether(AsI2c(conn).slaveAddress, reads, count, ok);
    }
    // Another record of operations (a test's): its reads one after another.
    int done = 0;
    for (int k = 0; k < count; ++k) {
        // A failure runs down a chain: if read 0 fails and reads 1 and 2 are both afterPrevious, 1
        // is skipped with ok 0, and so is 2. A first read marked afterPrevious has no predecessor
        // and is skipped too.
        const bool skipped = reads[k].afterPrevious && (k == 0 || !ok[k - 1]);
        ok[k] = !skipped && conn->ReadRegs(conn, reads[k].reg, reads[k].dst, reads[k].count);
        done += ok[k];
    }
    return done;
}

uint8_t I2cSlaveAddress(const ConnInterface* conn) {
    return AsI2c(conn).slaveAddress;
}

int I2cConnectionCount() {
    return g_connectionCount;
}

int I2cProbeBus(std::vector<uint8_t>* answering) {
    answering->clear();
    CMyFtI2c& adapter = SharedI2cAdapter();
    // Opened for the probe alone: the writer line stays idle.
    const bool ownOpen = g_connectionCount == 0;
    if (ownOpen && !adapter.OpenI2c()) {
        adapter.Close();
        return 0;
    }
    std::vector<uint8_t> slaves;
    for (int address = kFirstProbedAddress; address <= kLastProbedAddress; ++address) {
        // The address moves above the read/write bit: 0x50 becomes 0xA0.
        slaves.push_back(static_cast<uint8_t>(address << 1));
    }
    std::vector<uint8_t> answered(slaves.size());
    const int result =
        adapter.ProbeSlaves(slaves.data(), static_cast<int>(slaves.size()), answered.data());
    // With connections live, the adapter stays open for them.
    if (ownOpen) {
        adapter.Close();
    }
    if (result) {
        for (size_t i = 0; i < slaves.size(); ++i) {
            if (answered[i]) {
                answering->push_back(slaves[i]);
            }
        }
    }
    return result;
}

int I2cRecoverAdapter() {
    CMyFtI2c& adapter = SharedI2cAdapter();
    // Without connections, or with the adapter open and in step, there is nothing to recover,
    // which counts as success.
    if (g_connectionCount == 0 || (adapter.IsOpen() && !adapter.IsOutOfStep())) {
        return 1;
    }
    adapter.Close();
    if (!adapter.OpenI2c()) {
        adapter.Close();
        return 0;
    }
    // Restores the line state the first connection set; existing records stay usable, as they hold
    // just their address.
    adapter.WriterLineLow();
    return 1;
}

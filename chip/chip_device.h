#pragma once

#include <cstdint>

#include "link/conn_interface.h"
#include "link/error_text.h"

// Family code of the PV914X chips: the top 12 bits of their chip ID.
constexpr uint32_t FAMILY_PV914X = 0x914;

// Chip IDs of the family's models.
constexpr uint16_t PV9142 = 0x9142;
constexpr uint16_t PV9144 = 0x9144;
constexpr uint16_t PV9146 = 0x9146;

// Scan ports of a chip of the family; per-port arrays hold at least this many entries.
constexpr int kMaxPorts = 21;

// One chip on the I2C bus. Operations return 1 for success and 0 for failure, with the reason
// in the error text (GetErrorText).
class ChipDevice {
public:
    ChipDevice() = default;
    ~ChipDevice();
    ChipDevice(const ChipDevice&) = delete;
    ChipDevice& operator=(const ChipDevice&) = delete;

    // Opens the connection, identifies the chip and switches its low-power mode off. Leaves
    // the error text empty on success; on failure the object is closed again.
    int Open(uint32_t familyCode, uint8_t slaveAddressByte);
    void Close();
    int IsOpen() const { return conn != nullptr ? 1 : 0; }

    // Transfers of at most 256 bytes each; on a failure the earlier transfers have taken effect.
    // A range outside the 16-bit register space (a negative count, one past 0xFFFF) is refused
    // whole, touching nothing.
    int ReadRegisters(int reg, uint8_t* dst, int count);
    int WriteRegisters(int reg, const uint8_t* src, int count);
    // One register. The low byte of a 16-bit pair (even address up to 0x7F) is followed by a
    // write of the pair's high byte with its current value, which the chip needs to take it.
    int WriteRegister(int reg, uint8_t value);

    const char* GetErrorText();
    // The kind of the failure whose text GetErrorText handed out last.
    LinkFailure GetErrorKind() const { return HandedOutErrorKind(); }
    // That failure was the chip's or its adapter's (IsDeviceFailure): a reconnect may help.
    bool GetErrorIsDevice() const { return IsDeviceFailure(HandedOutErrorKind()); }
    // A failed write may still have reached the chip: its stream went out (all or part), and
    // its replies never came or did not add up.
    bool GetErrorUnconfirmed() const { return HandedOutErrorUnconfirmed(); }
    // The I2C slave address byte of the open connection (as sent for a write); 0 when closed.
    // The connection keeps it, so it is not stored here as well.
    uint8_t SlaveAddress() const;

    // Scan data. Per-port arrays are indexed by port, portCount entries.
    int ReadScanEnableMask();
    int IsPortEnabled(int port, int refresh);
    int ReadRawCounts(int32_t* out);
    int ReadThresholds(int32_t* out);
    int ReadDeltas(int32_t* out);
    // signal[i] = reference[i] + raw[i] - threshold[i]; the other arrays are optional.
    int ReadScan(int32_t* signal, int32_t* raw = nullptr, int32_t* threshold = nullptr,
                 int32_t* referenceCopy = nullptr);
    int ReadButtonStatus(int32_t* out);
    // ReadScan and ReadButtonStatus of one scan tick, their three reads each its own exchange
    // but sent together (I2cReadRegsTogether), so the USB latency of one passes while the next
    // is on the bus. The outputs are ReadScan's and ReadButtonStatus's; a read that fails
    // fails the reads after it too. Every array is
    // given. Returns ReadScan's result, *statusRead ReadButtonStatus's.
    int ReadScanAndStatus(int32_t* signal, int32_t* raw, int32_t* threshold, int32_t* referenceCopy,
                          int32_t* buttonOn, int* statusRead);
    int CaptureReference();
    int IsAboveThreshold(int port, int32_t value) const;
    int Rebaseline();

    // Read by callers, never changed by them.
    uint32_t family = 0;
    ConnInterface* conn = nullptr;
    int32_t portCount = 0;
    uint16_t chipId = 0;
    int32_t reference[kMaxPorts] = {};
    uint8_t scanEnableMask[3] = {};

private:
    int ReadWords(int firstReg, int32_t* out);
    void SignalFrom(const int32_t* raw, const int32_t* threshold, int32_t* signal,
                    int32_t* referenceCopy) const;
};

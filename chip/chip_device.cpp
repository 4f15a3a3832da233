#include "chip/chip_device.h"

#include <algorithm>
#include <iterator>

#include "link/error_text.h"

namespace {

// An access while the chip is closed: after a failed reconnect, say.
constexpr const char* kNotConnected = "No connection to the chip.\n";

// Chip registers.
constexpr int kRegScanResult = 0x00;     // raw count of port p at 0x00 + 2p
constexpr int kRegHighThreshold = 0x2A;  // 0x2A + 2p
constexpr int kRegDelta = 0x54;          // 0x54 + 2p
constexpr int kRegScanEnable = 0x9D;     // 0x9D..0x9F, one bit per port
constexpr int kRegScanControl = 0xA0;
constexpr int kRegButtonStatus = 0xA1;  // 0xA1..0xA3, 0xA1 lowest
constexpr int kRegChipIdHigh = 0xFD;
constexpr int kRegChipIdLow = 0xFE;

constexpr uint8_t kScanEnableBit = 0x01;
constexpr uint8_t kLowPowerBit = 0x08;

// 16-bit values live as byte pairs in 0x00..0x7F, low byte at the even address.
constexpr int kLastPairRegister = 0x7F;

// The transport moves at most this many bytes per call.
constexpr int kMaxTransfer = 256;

constexpr int kPortsPerFamily = 21;
constexpr int kI2cClockKHz = 200;

bool IsFamilyId(uint16_t id) {
    return (id & 0xFFF0) == 0x9140;
}

// The register space is 16 bits wide: a range is refused whole rather than wrapped or cut.
bool IsRegisterRange(int reg, int count) {
    return reg >= 0 && count >= 0 && int64_t{reg} + count <= int64_t{0x10000};
}

// Moves count registers from reg in transfers of at most kMaxTransfer, in order:
// transfer(register, offset into the caller's bytes, length). 0 at the first that fails.
template <typename Transfer>
int InTransfers(int reg, int count, Transfer transfer) {
    for (int offset = 0; offset < count;) {
        const int n = std::min(count - offset, kMaxTransfer);
        if (!transfer(reg + offset, offset, n)) {
            return 0;
        }
        offset += n;
    }
    return 1;
}

}  // namespace

ChipDevice::~ChipDevice() {
    Close();
}

int ChipDevice::Open(uint32_t familyCode, uint8_t slaveAddressByte) {
    ClearErrorText();
    family = familyCode;
    if (familyCode != FAMILY_PV914X) {
        return 0;
    }
    conn = OpenConnection(CONN_I2C, slaveAddressByte, 0);
    if (conn == nullptr) {
        Close();
        return 0;
    }
    if (!I2cSetClock(conn, kI2cClockKHz)) {
        Close();
        return 0;
    }

    // One register per read, high byte first.
    uint8_t high = 0;
    uint8_t low = 0;
    if (!ReadRegisters(kRegChipIdHigh, &high, 1) || !ReadRegisters(kRegChipIdLow, &low, 1)) {
        Close();
        return 0;
    }
    chipId = static_cast<uint16_t>(high << 8 | low);
    if (!IsFamilyId(chipId)) {
        ReportError(LinkFailure::WrongChip, "Bad chip ID. 0x%04X read, but 0x914X expected.\n",
                    chipId);
        Close();
        return 0;
    }
    portCount = kPortsPerFamily;
    ClearErrorText();

    uint8_t control = 0;
    if (!ReadRegisters(kRegScanControl, &control, 1)) {
        ReportError("Fail to disable sleep mode.\n");
        Close();
        return 0;
    }
    control = static_cast<uint8_t>(control & ~kLowPowerBit);
    if (!WriteRegisters(kRegScanControl, &control, 1)) {
        ReportError("Fail to disable sleep mode.\n");
        Close();
        return 0;
    }
    ClearErrorText();
    return 1;
}

void ChipDevice::Close() {
    if (conn != nullptr) {
        family = 0;
        ConnInterface* open = conn;
        conn = nullptr;
        open->Close(open);
    }
}

int ChipDevice::ReadRegisters(int reg, uint8_t* dst, int count) {
    if (!IsRegisterRange(reg, count)) {
        ReportError(LinkFailure::Misuse,
                    "ReadRegisters(0x%X, %d) refused: no such register range\n",
                    static_cast<unsigned>(reg), count);
        return 0;
    }
    if (conn == nullptr) {
        ReportError(LinkFailure::NotConnected, "%s", kNotConnected);
        return 0;
    }
    return InTransfers(reg, count, [this, dst](int at, int offset, int n) {
        return conn->ReadRegs(conn, at, dst + offset, n);
    });
}

int ChipDevice::WriteRegisters(int reg, const uint8_t* src, int count) {
    if (!IsRegisterRange(reg, count)) {
        ReportError(LinkFailure::Misuse,
                    "WriteRegisters(0x%X, %d) refused: no such register range\n",
                    static_cast<unsigned>(reg), count);
        return 0;
    }
    if (conn == nullptr) {
        ReportError(LinkFailure::NotConnected, "%s", kNotConnected);
        return 0;
    }
    return InTransfers(reg, count, [this, src](int at, int offset, int n) {
        return conn->WriteRegs(conn, at, src + offset, n);
    });
}

int ChipDevice::WriteRegister(int reg, uint8_t value) {
    const bool inPairArea = IsFamilyId(chipId) && static_cast<uint16_t>(reg) <= kLastPairRegister;
    if (inPairArea && reg % 2 == 0) {
        // The chip takes a low byte only together with the write of its high byte.
        uint8_t high = 0;
        if (!ReadRegisters(reg + 1, &high, 1)) {
            return 0;
        }
        if (!WriteRegisters(reg, &value, 1)) {
            return 0;
        }
        return WriteRegisters(reg + 1, &high, 1);
    }
    return WriteRegisters(reg, &value, 1);
}

uint8_t ChipDevice::SlaveAddress() const {
    return conn != nullptr ? I2cSlaveAddress(conn) : 0;
}

const char* ChipDevice::GetErrorText() {
    return ::GetErrorText();
}

int ChipDevice::ReadScanEnableMask() {
    return ReadRegisters(kRegScanEnable, scanEnableMask, (portCount + 7) / 8);
}

int ChipDevice::IsPortEnabled(int port, int refresh) {
    if (port < 0 || port >= 8 * static_cast<int>(sizeof scanEnableMask)) {
        return 0;
    }
    const int index = port / 8;
    if (refresh != 0 && !ReadRegisters(kRegScanEnable + index, &scanEnableMask[index], 1)) {
        return 0;
    }
    return scanEnableMask[index] & (1 << (port % 8));
}

int ChipDevice::ReadWords(int firstReg, int32_t* out) {
    uint8_t bytes[2 * kMaxPorts];
    if (!ReadRegisters(firstReg, bytes, 2 * portCount)) {
        return 0;
    }
    for (int i = 0; i < portCount; ++i) {
        out[i] = bytes[2 * i] + 256 * bytes[2 * i + 1];
    }
    return 1;
}

int ChipDevice::ReadRawCounts(int32_t* out) {
    return ReadWords(kRegScanResult, out);
}

int ChipDevice::ReadThresholds(int32_t* out) {
    return ReadWords(kRegHighThreshold, out);
}

int ChipDevice::ReadDeltas(int32_t* out) {
    return ReadWords(kRegDelta, out);
}

int ChipDevice::ReadScan(int32_t* signal, int32_t* raw, int32_t* threshold,
                         int32_t* referenceCopy) {
    int32_t rawScratch[kMaxPorts];
    int32_t thresholdScratch[kMaxPorts];
    int32_t referenceScratch[kMaxPorts];
    raw = raw != nullptr ? raw : rawScratch;
    threshold = threshold != nullptr ? threshold : thresholdScratch;
    referenceCopy = referenceCopy != nullptr ? referenceCopy : referenceScratch;

    if (!ReadRawCounts(raw) || !ReadThresholds(threshold)) {
        return 0;
    }
    SignalFrom(raw, threshold, signal, referenceCopy);
    return 1;
}

void ChipDevice::SignalFrom(const int32_t* raw, const int32_t* threshold, int32_t* signal,
                            int32_t* referenceCopy) const {
    for (int i = 0; i < portCount; ++i) {
        signal[i] = reference[i] + raw[i] - threshold[i];
        referenceCopy[i] = reference[i];
    }
}

int ChipDevice::ReadScanAndStatus(int32_t* signal, int32_t* raw, int32_t* threshold,
                                  int32_t* referenceCopy, int32_t* buttonOn, int* statusRead) {
    *statusRead = 0;
    const int words = 2 * portCount;
    if (conn == nullptr || words <= 0 || words > 2 * kMaxPorts) {
        // The reads one by one give the refusal and its text.
        const int scanRead = ReadScan(signal, raw, threshold, referenceCopy);
        *statusRead = ReadButtonStatus(buttonOn);
        return scanRead;
    }
    uint8_t rawBytes[2 * kMaxPorts];
    uint8_t thresholdBytes[2 * kMaxPorts];
    uint8_t statusBytes[3];
    // ReadScan reads its thresholds only once it has the raw counts.
    const RegRead reads[] = {{kRegScanResult, rawBytes, words, false},
                             {kRegHighThreshold, thresholdBytes, words, true},
                             {kRegButtonStatus, statusBytes, 3, false}};
    int ok[3] = {};
    // A chip of another family has no button status to read.
    I2cReadRegsTogether(conn, reads, IsFamilyId(chipId) ? 3 : 2, ok);
    *statusRead = ok[2];
    if (ok[2]) {
        const uint32_t status = statusBytes[0] | statusBytes[1] << 8 | statusBytes[2] << 16;
        for (int i = 0; i < portCount; ++i) {
            buttonOn[i] = (status >> i) & 1;
        }
    }
    // Each output as its own read leaves it: the raw counts written once they are read.
    for (int i = 0; ok[0] && i < portCount; ++i) {
        raw[i] = rawBytes[2 * i] + 256 * rawBytes[2 * i + 1];
    }
    if (!ok[0] || !ok[1]) {
        return 0;
    }
    for (int i = 0; i < portCount; ++i) {
        threshold[i] = thresholdBytes[2 * i] + 256 * thresholdBytes[2 * i + 1];
    }
    SignalFrom(raw, threshold, signal, referenceCopy);
    return 1;
}

int ChipDevice::ReadButtonStatus(int32_t* out) {
    if (!IsFamilyId(chipId)) {
        return 0;
    }
    uint8_t bytes[3];
    if (!ReadRegisters(kRegButtonStatus, bytes, 3)) {
        return 0;
    }
    const uint32_t status = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    for (int i = 0; i < portCount; ++i) {
        out[i] = (status >> i) & 1;
    }
    return 1;
}

int ChipDevice::CaptureReference() {
    std::fill(std::begin(reference), std::end(reference), 0);
    return ReadDeltas(reference);
}

int ChipDevice::IsAboveThreshold(int port, int32_t value) const {
    if (port < 0 || port >= kMaxPorts) {
        return 0;
    }
    return value >= reference[port] ? 1 : 0;
}

int ChipDevice::Rebaseline() {
    uint8_t control = 0;
    if (!ReadRegisters(kRegScanControl, &control, 1)) {
        return 0;
    }
    // Clearing the scan bit stops the scan and resets the chip's calculator; setting it
    // restarts scanning with a fresh baseline.
    const uint8_t stopped = static_cast<uint8_t>(control & ~kScanEnableBit);
    if (!WriteRegisters(kRegScanControl, &stopped, 1)) {
        return 0;
    }
    const uint8_t restarted = static_cast<uint8_t>(control | kScanEnableBit);
    return WriteRegisters(kRegScanControl, &restarted, 1);
}

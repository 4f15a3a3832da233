#include "bench/per_byte_ack_master.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "link/error_text.h"
#include "link/mpsse.h"

using namespace mpsse;

namespace {

// The chip's register protocol (see CMyFtI2c): request bytes after the slave address.
constexpr uint8_t kSetAddressRequest = 0x00;
constexpr uint8_t kWriteRequest = 0x03;
constexpr uint8_t kReadRequest = 0x80;
constexpr int kMaxTransfer = 32;
constexpr uint8_t kReadBit = 0x01;
constexpr int kHold = 4;  // pin commands a bus state is held for, as in the link

}  // namespace

void PerByteAckMaster::Lines(int scl, int sda, int driveSda, int repeat) {
    lowValue = static_cast<uint8_t>((lowValue & ~(SclBit | SdaOutBit)) | (scl ? SclBit : 0) |
                                    (sda ? SdaOutBit : 0));
    lowDir = static_cast<uint8_t>((lowDir & ~SdaOutBit) | SclBit | (driveSda ? SdaOutBit : 0));
    for (int i = 0; i < repeat; ++i) {
        AppendLowPins(pending_);
    }
}

void PerByteAckMaster::AppendStart() {
    Lines(1, 1, 1, kHold);  // both high (the set-up of a repeated START too)
    Lines(1, 0, 1, kHold);  // SDA falls while SCL is high
    Lines(0, 0, 1, kHold);
}

void PerByteAckMaster::AppendStop() {
    Lines(0, 0, 1, kHold);
    Lines(1, 0, 1, kHold);
    Lines(1, 1, 1, kHold);  // SDA rises while SCL is high
    lowDir = static_cast<uint8_t>(lowDir & ~(SclBit | SdaOutBit));
    AppendLowPins(pending_);  // both released to the pull-ups
}

int PerByteAckMaster::Exchange(uint8_t* replies, int n) {
    std::lock_guard<std::mutex> hold(lock);
    const int ok =
        Resync() && Write(pending_.Data(), pending_.Length()) && (n == 0 || ReadExact(replies, n));
    pending_.Reset();
    return ok;
}

int PerByteAckMaster::SendByte(uint8_t byte) {
    Lines(0, 0, 1);
    pending_.Append({BytesOutFallingEdge, 0x00, 0x00, byte});
    Lines(0, 0, 0);  // released: the slave drives the acknowledge
    pending_.Append({BitsInRisingEdge, 0x00, SendImmediate});
    uint8_t ack = 0xFF;
    if (!Exchange(&ack, 1)) {
        return 0;
    }
    if (ack & 0x01) {
        AppendStop();
        Exchange(nullptr, 0);
        ReportError("No ACK!\n");
        return 0;
    }
    return 1;
}

int PerByteAckMaster::ReceiveBytes(uint8_t* destination, int n) {
    for (int i = 0; i < n; ++i) {
        Lines(0, 0, 0);
        pending_.Append({BytesInFallingEdge, 0x00, 0x00});
        Lines(0, 0, 1);
        // Bit 7 goes out: low acknowledges, high (after the last byte) does not.
        pending_.Append({BitsOutFallingEdge, 0x00, static_cast<uint8_t>(i + 1 < n ? 0x00 : 0x80)});
    }
    pending_.Append(SendImmediate);
    AppendStop();
    return Exchange(destination, n);
}

int PerByteAckMaster::AddressPhase(uint8_t slave, int reg) {
    pending_.Reset();
    AppendStart();
    if (!SendByte(slave) || !SendByte(kSetAddressRequest) ||
        !SendByte(static_cast<uint8_t>((reg >> 8) & 0xFF)) ||
        !SendByte(static_cast<uint8_t>(reg & 0xFF))) {
        return 0;
    }
    AppendStop();
    return 1;
}

int PerByteAckMaster::ReadRegsAckingEachByte(uint8_t slave, int reg, uint8_t* destination,
                                             int count) {
    if (!AddressPhase(slave, reg)) {
        return 0;
    }
    std::vector<uint8_t> data(static_cast<size_t>(count));
    uint8_t chunk[kMaxTransfer + 1];
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, kMaxTransfer);
        AppendStart();
        if (!SendByte(slave) || !SendByte(static_cast<uint8_t>(kReadRequest | (n & 0x1F)))) {
            return 0;
        }
        AppendStart();  // repeated START
        if (!SendByte(slave | kReadBit)) {
            return 0;
        }
        // From three bytes on the chip sends one byte ahead of the data.
        const int extra = n >= 3 ? 1 : 0;
        if (!ReceiveBytes(chunk, n + extra)) {
            return 0;
        }
        std::memcpy(data.data() + done, chunk + extra, static_cast<size_t>(n));
        done += n;
    }
    std::copy(data.begin(), data.end(), destination);
    return 1;
}

int PerByteAckMaster::WriteRegsAckingEachByte(uint8_t slave, int reg, const uint8_t* source,
                                              int count) {
    if (!AddressPhase(slave, reg)) {
        return 0;
    }
    for (int done = 0; done < count;) {
        const int n = std::min(count - done, kMaxTransfer);
        AppendStart();
        if (!SendByte(slave) || !SendByte(kWriteRequest) || !SendByte(static_cast<uint8_t>(n))) {
            return 0;
        }
        for (int i = 0; i < n; ++i) {
            if (!SendByte(source[done + i])) {
                return 0;
            }
        }
        AppendStop();
        done += n;
    }
    return Exchange(nullptr, 0);  // the last STOP
}

#include "link/my_ft_i2c.h"

#include <algorithm>
#include <cstring>

#include "link/error_text.h"
#include "link/mpsse.h"

using namespace mpsse;

namespace {

// Transactions of the chip's register protocol: the request byte after the slave address.
constexpr uint8_t kSetAddressRequest = 0x00;
constexpr uint8_t kWriteRequest = 0x03;
constexpr uint8_t kReadRequest = 0x80;  // OR the byte count; 32 is sent as 0x80
constexpr int kMaxTransfer = 32;
constexpr uint8_t kReadBit = 0x01;

constexpr int kBusClockKHz = 200;
constexpr int kModeSwitchClockKHz = 20;
// The chip enters hardware mode when this register address is set.
constexpr int kHardwareModeAddress = 0x5AA5;

// Clock pulses that take a slave through the rest of any byte: eight bits and the acknowledge.
constexpr int kRecoveryPulses = 9;

// Calls chunk(length) for each transaction of at most kMaxTransfer bytes that count splits into,
// in order.
template <typename Chunk>
void InChunks(int count, Chunk chunk) {
    for (int remaining = count; remaining > 0;) {
        const int n = std::min(remaining, kMaxTransfer);
        chunk(n);
        remaining -= n;
    }
}

}  // namespace

CMyFtI2c::~CMyFtI2c() {
    Close();
}

// --- primitives -------------------------------------------------------------------------------

void CMyFtI2c::SetSda(int level) {
    lowValue = level ? (lowValue | SdaOutBit) : (lowValue & ~SdaOutBit);
    AppendLowPins(command);
}

void CMyFtI2c::SetScl(int level) {
    lowValue = level ? (lowValue | SclBit) : (lowValue & ~SclBit);
    AppendLowPins(command);
}

void CMyFtI2c::DriveSda(int on) {
    lowDir = on ? (lowDir | SdaOutBit) : (lowDir & ~SdaOutBit);
    AppendLowPins(command);
}

// The same pin state four times over: a delay of four command cycles.
void CMyFtI2c::Hold() {
    for (int i = 0; i < 4; ++i) {
        AppendLowPins(command);
    }
}

// SCL and SDA as inputs: the pull-ups hold the idle bus high.
void CMyFtI2c::ReleaseBus() {
    lowDir &= ~(SclBit | SdaOutBit);
    AppendLowPins(command);
}

void CMyFtI2c::Start() {
    lowDir |= SclBit | SdaOutBit;
    SetSda(1);  // idle: both high (also the set-up of a repeated START)
    SetScl(1);
    Hold();
    SetSda(0);  // SDA falls while SCL is high: START
    Hold();
    SetScl(0);  // clock low, ready for the first bit
    Hold();
}

void CMyFtI2c::Stop() {
    lowDir |= SdaOutBit;
    SetScl(0);
    SetSda(0);  // SDA low under a low clock
    Hold();
    SetScl(1);
    Hold();
    SetSda(1);  // SDA rises while SCL is high: STOP
    Hold();
    ReleaseBus();
}

void CMyFtI2c::WriteByte(uint8_t byte) {
    DriveSda(1);
    command.AppendCommand({BytesOutFallingEdge, 0x00, 0x00, byte});
    DriveSda(0);  // the slave drives the acknowledge bit
    command.AppendCommand({BitsInRisingEdge, 0x00});
    command.AppendCommand({SendImmediate});
    replyKinds.Append(kAckReply);
    SetScl(0);
}

void CMyFtI2c::ReadByte(int last, bool keep) {
    DriveSda(0);  // the slave drives the data bits
    command.AppendCommand({BytesInFallingEdge, 0x00, 0x00});
    command.AppendCommand({SendImmediate});
    replyKinds.Append(keep ? kDataReply : kDroppedReply);
    DriveSda(1);
    // Bit 7 of the data byte goes out, so both forms acknowledge (SDA low).
    command.AppendCommand({BitsOutFallingEdge, 0x00, static_cast<uint8_t>(last ? 0x01 : 0x00)});
    SetScl(0);
    Hold();
}

// --- exchange ---------------------------------------------------------------------------------

int CMyFtI2c::OpenI2c() {
    if (!Open()) {
        return 0;
    }
    if (!SetClock(kBusClockKHz)) {
        return 0;
    }
    ResetAccess();
    // A stream cut before this open (by another program, or by this one before a reconnect)
    // may have left a slave holding SDA, which would hide the next START from it: the bus
    // clear first, as a resync makes it.
    AppendLineRecovery(command);
    SetScl(1);
    SetSda(1);
    ReleaseBus();
    return Execute(nullptr, 0, nullptr);
}

int CMyFtI2c::SendAndRead() {
    const int n = replyKinds.Length();
    replies.resize(static_cast<size_t>(n));
    std::lock_guard<std::mutex> hold(lock);
    if (!Resync()) {
        return 0;
    }
    // From here on a failure may follow a stream the chip took in part or whole.
    if (!Write(command.Data(), command.Length())) {
        if (PartOfLastWriteTaken()) {
            MarkErrorUnconfirmed();
        }
        return 0;
    }
    if (!ReadExact(replies.data(), n)) {
        MarkErrorUnconfirmed();
        return 0;
    }
    if (RepliesLeftOver()) {
        // Bytes of no command of this stream came first: what was read may not be its own.
        MarkOutOfStep();
        ReportError(LinkFailure::OutOfStep, "ReadExact() failed: replies left over\n");
        MarkErrorUnconfirmed();
        return 0;
    }
    return 1;
}

int CMyFtI2c::Execute(uint8_t* destination, int room, int* copiedOut) {
    if (!SendAndRead()) {
        return 0;
    }
    return CheckAndCopy(replies, replyKinds.Data(), replyKinds.Length(), destination, room,
                        copiedOut);
}

int CMyFtI2c::CheckAndCopy(std::vector<uint8_t>& replyBytes, const uint8_t* kinds, int n,
                           uint8_t* destination, int room, int* copiedOut) {
    // One pass over the replies: every acknowledge checked, the kept bytes gathered at the
    // front, so the destination sees them only once the whole exchange has been found good.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t reply = replyBytes[static_cast<size_t>(i)];
        if (kinds[i] == kAckReply) {
            if (reply & 0x01) {
                // A slave that did not answer, or replies shifted by bytes of no command of this
                // stream: then some are still queued behind them.
                std::lock_guard<std::mutex> hold(lock);
                if (RepliesWaiting()) {
                    MarkOutOfStep();
                    MarkErrorUnconfirmed();  // the failed acknowledge may be a shifted reply
                }
                ReportError(LinkFailure::NoAcknowledge, "No ACK!\n");
                return 0;
            }
        } else if (kinds[i] == kDataReply) {
            replyBytes[static_cast<size_t>(kept++)] = reply;
        }
    }
    const int copied = destination != nullptr ? std::clamp(room, 0, kept) : 0;
    if (copied > 0) {
        std::memcpy(destination, replyBytes.data(), static_cast<size_t>(copied));
    }
    if (copiedOut != nullptr) {
        *copiedOut = copied;
    }
    return 1;
}

void CMyFtI2c::AppendLineRecovery(CmdBuffer& buffer) {
    const uint8_t value = lowValue;
    const uint8_t dir = lowDir;
    auto pins = [&](uint8_t v, uint8_t d) {
        lowValue = static_cast<uint8_t>((value & ~(SclBit | SdaOutBit)) | v);
        lowDir = static_cast<uint8_t>((dir & ~(SclBit | SdaOutBit)) | d);
        AppendLowPins(buffer);
    };
    // SDA pulled low under a high SCL (a START where it was high), held through one clock's
    // low phase, and let go a clock period after SCL is high again, with SCL released so the
    // wait moves only the latch: a STOP wherever nobody holds SDA. SDA is never driven high.
    auto stop = [&] {
        pins(SclBit, SclBit | SdaOutBit);
        buffer.AppendCommand({BitsOutFallingEdge, 0x00, 0x00});
        pins(SclBit, SdaOutBit);
        AppendClockPulses(buffer, 1, 0x00);
        pins(SclBit, 0);
        pins(SclBit, SclBit);
    };
    // Both lines let go; a clock period passes with SCL released, so a clock the cut stream
    // left low has been high that long before it is driven.
    pins(SclBit, 0);
    AppendClockPulses(buffer, 1, 0xFF);
    pins(SclBit, SclBit);
    // A slave that was taking a byte lets go at the STOP, before the clocks below could complete
    // it with ones and have it written.
    stop();
    // The bus clear: nine clocks with SDA released take a slave that holds SDA (its
    // acknowledge, or a byte it sends) through the rest of the byte and past the acknowledge.
    AppendClockPulses(buffer, kRecoveryPulses, 0xFF);
    // SCL let go for a clock period, so the START that begins the STOP comes its set-up time
    // after the ninth clock rose however fast the adapter executes pin commands.
    pins(SclBit, 0);
    AppendClockPulses(buffer, 1, 0xFF);
    stop();
    lowValue = value;
    lowDir = dir;
}

// --- register accesses ------------------------------------------------------------------------

void CMyFtI2c::ResetAccess() {
    command.Reset();
    replyKinds.Reset();
}

void CMyFtI2c::AppendAddressPhase(uint8_t slave, int reg) {
    Start();
    WriteByte(slave);
    WriteByte(kSetAddressRequest);
    WriteByte(static_cast<uint8_t>((reg >> 8) & 0xFF));
    WriteByte(static_cast<uint8_t>(reg & 0xFF));
    Stop();
}

int CMyFtI2c::SetAdr(uint8_t slave, int address) {
    ResetAccess();
    AppendAddressPhase(slave, address);
    if (!Execute(nullptr, 0, nullptr)) {
        ReportError("SetAdr() failed !\n");
        return 0;
    }
    return 1;
}

void CMyFtI2c::BuildRead(uint8_t slave, int reg, int count) {
    ResetAccess();
    AppendAddressPhase(slave, reg);
    InChunks(count, [&](int n) {
        Start();
        WriteByte(slave);
        WriteByte(static_cast<uint8_t>(kReadRequest | (n & 0x1F)));
        Start();  // repeated START
        WriteByte(slave | kReadBit);
        if (n == 1) {
            ReadByte(1);
        } else if (n == 2) {
            ReadByte(0);
            ReadByte(1);
        } else {
            // From three bytes on the chip sends one byte ahead of the data: drop it.
            ReadByte(0, false);
            for (int i = 0; i < n - 1; ++i) {
                ReadByte(0);
            }
            ReadByte(1);
        }
        Stop();
    });
}

int CMyFtI2c::FailedRead(int reg, int count) {
    ReportError("Failed to ReadRegs(0x%04X) for %d byte(s) length\n", reg & 0xFFFF, count);
    return 0;
}

int CMyFtI2c::ReadRegs(uint8_t slave, int reg, uint8_t* destination, int count) {
    BuildRead(slave, reg, count);
    if (!Execute(destination, count, nullptr)) {
        return FailedRead(reg, count);
    }
    return 1;
}

int CMyFtI2c::ReadRegsTogether(uint8_t slave, const RegRead* reads, int count, int* ok) {
    for (int k = 0; k < count; ++k) {
        ok[k] = 0;
    }
    const int batch = std::clamp(count, 0, kMaxUnread);
    for (int k = 0; k < batch; ++k) {
        BuildRead(slave, reads[k].reg, reads[k].count);
        Pending& p = pending[k];
        p.stream.assign(command.Data(), command.Data() + command.Length());
        p.kinds.assign(replyKinds.Data(), replyKinds.Data() + replyKinds.Length());
        p.replies.resize(p.kinds.size());
    }
    // Reads [0, received) have their replies; read `received`, when below sent, failed out of
    // step (its write or its wait); the reads after it go alone, each as its own ReadRegs.
    int sent = 0;
    int received = 0;
    bool firstWriteFailed = false;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Out of step, the first read's resync goes first, as alone: all go alone.
        for (; batch > 1 && !IsOutOfStep() && sent < batch; ++sent) {
            const Pending& p = pending[sent];
            const int length = static_cast<int>(p.stream.size());
            if (sent == 0) {
                if (!Write(p.stream.data(), length)) {
                    // The first read's own write, as alone: it fails with its text.
                    if (PartOfLastWriteTaken()) {
                        MarkErrorUnconfirmed();
                    }
                    firstWriteFailed = true;
                    sent = 1;
                    break;
                }
                continue;
            }
            const size_t textBefore = ErrorTextSize();
            if (!WriteAhead(p.stream.data(), length)) {
                // Alone, this read would resync first and write then, failing with that
                // write's text: it goes alone, after the reads before it are answered.
                DropErrorTextAfter(textBefore);
                break;
            }
        }
        for (; received < sent && !firstWriteFailed; ++received) {
            Pending& p = pending[received];
            if (!ReadExact(p.replies.data(), static_cast<int>(p.replies.size()))) {
                MarkErrorUnconfirmed();
                break;
            }
        }
        if (!firstWriteFailed && sent > 0 && received == sent && RepliesLeftOver()) {
            // Nothing is due behind the last stream's replies. Which exchange's replies the
            // bytes of no command shifted is not known: the first fails, as alone it would have
            // seen them, and the others go alone.
            MarkOutOfStep();
            ReportError(LinkFailure::OutOfStep, "ReadExact() failed: replies left over\n");
            MarkErrorUnconfirmed();
            received = 0;
        }
    }
    const auto skipped = [&](int k) { return reads[k].afterPrevious && (k == 0 || !ok[k - 1]); };
    int k = 0;
    for (; k < received; ++k) {
        Pending& p = pending[k];
        if (skipped(k)) {
            continue;
        }
        ok[k] = CheckAndCopy(p.replies, p.kinds.data(), static_cast<int>(p.kinds.size()),
                             reads[k].dst, reads[k].count, nullptr);
        if (!ok[k]) {
            FailedRead(reads[k].reg, reads[k].count);
        }
    }
    if (k < sent) {
        // Its wait failed, or its replies did not add up: the adapter is out of step.
        if (!skipped(k)) {
            FailedRead(reads[k].reg, reads[k].count);
        }
        ++k;
    }
    for (; k < batch; ++k) {
        if (!skipped(k)) {
            ok[k] = ReadRegs(slave, reads[k].reg, reads[k].dst, reads[k].count);
        }
    }
    int done = 0;
    for (int i = 0; i < count; ++i) {
        done += ok[i];
    }
    return done;
}

int CMyFtI2c::WriteRegs(uint8_t slave, int reg, const uint8_t* source, int count) {
    ResetAccess();
    AppendAddressPhase(slave, reg);
    InChunks(count, [&](int n) {
        Start();
        WriteByte(slave);
        WriteByte(kWriteRequest);
        WriteByte(static_cast<uint8_t>(n));
        for (int i = 0; i < n; ++i) {
            WriteByte(*source++);
        }
        Stop();
    });
    if (!Execute(nullptr, 0, nullptr)) {
        ReportError("Failed to WriteRegs(0x%04X) for %d byte(s) length\n", reg & 0xFFFF, count);
        return 0;
    }
    return 1;
}

int CMyFtI2c::SwitchToHardwareMode(uint8_t slave) {
    // Both clock changes are sent whatever they return: a resync in front of them adds no text
    // (the address access resyncs again and says why it failed).
    SetClock(kModeSwitchClockKHz, true);
    const int result = SetAdr(slave, kHardwareModeAddress);
    if (!result) {
        ReportError("Switch to h/w mode failed, check bus connection, I2C addr.\n");
    }
    SetClock(kBusClockKHz, true);
    return result;
}

int CMyFtI2c::ProbeSlaves(const uint8_t* slaves, int count, uint8_t* answered) {
    ResetAccess();
    for (int i = 0; i < count; ++i) {
        Start();
        WriteByte(slaves[i]);
        Stop();
    }
    // Not Execute: a slave that does not answer is a result here, not a failure.
    if (!SendAndRead()) {
        return 0;
    }
    {
        // No failed acknowledge betrays replies shifted by a byte of no command here, as it
        // does for an access: one more look at the queue does.
        std::lock_guard<std::mutex> hold(lock);
        if (RepliesWaiting()) {
            MarkOutOfStep();
            ReportError(LinkFailure::OutOfStep, "ReadExact() failed: replies left over\n");
            return 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        answered[i] = (replies[static_cast<size_t>(i)] & 0x01) == 0 ? 1 : 0;
    }
    return 1;
}

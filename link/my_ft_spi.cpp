#include "link/my_ft_spi.h"

#include <algorithm>
#include <cstring>

#include "link/error_text.h"
#include "link/link_clock.h"
#include "link/mpsse.h"
#include "link/stream_bus_time.h"

using namespace mpsse;

namespace {

constexpr const char* kDebugKit = "Tessel Debug Kit";
constexpr const char* kWriter = "USB -> SPI Tessel Writer";
constexpr const char* kMiniModule = "FT2232H MiniModule";

constexpr unsigned char kLatencyMs = 16;
constexpr unsigned char kModeReset = 0x00;
constexpr unsigned char kModeMpsse = 0x02;
// Half the MPSSE master clock: 60 MHz on the high-speed chips, 12 MHz (divide-by-5) on others.
constexpr int kHighSpeedBaseKHz = 30000;
constexpr int kBaseKHz = 6000;
constexpr int kOpenClockKHz = 6000;
constexpr uint32_t kReplyTimeoutMs = 5000;
// The echo wait of the resync after a reply wait that received nothing at all in its bound: an
// adapter that answers nothing costs one bound, not two; the next access resyncs again.
constexpr uint32_t kSilentEchoMs = 100;
// What a sleep of the known bus time leaves for the sleep's own lateness, so that it wakes
// before the replies even with no USB latency.
constexpr int64_t kBusSleepMarginUs = 100;
// How late a sleep of a few tens of microseconds wakes on a loaded virtual machine.
constexpr int64_t kWaitOnClockUs = 50;
// Time the writer adapter needs to follow its control line.
constexpr int kWriterSettleMs = 20;
// FT_GetDeviceInfo fills serial number and description into buffers of this size.
constexpr int kInfoTextSize = 260;

bool Contains(const char* text, const char* part) {
    return std::strstr(text, part) != nullptr;
}

// Rest between looks at the receive queue (SetRestingWait): the process's choice.
int g_restingWait = 0;

}  // namespace

CMyFtSpi::~CMyFtSpi() {
    CMyFtSpi::Close();
}

int CMyFtSpi::Close() {
    if (handle != nullptr) {
        Ftd2xx().FT_Close(handle);
        handle = nullptr;
    }
    ForgetExchangeMarks();
    replyLatency.Forget();
    return 1;
}

// What one exchange leaves for the next belongs to that handle: a new one starts clean (the
// set-up's bit-mode reset ends any cut command).
void CMyFtSpi::ForgetExchangeMarks() {
    outOfStep = 0;
    repliesLeftOver = 0;
    cutRest.clear();
    cutUnknown = 0;
    silent = 0;
    unreadCount = 0;
}

int CMyFtSpi::IsOpen() {
    return handle != nullptr ? 1 : 0;
}

int CMyFtSpi::IsAcceptedAdapter(const char* description) {
    const size_t length = std::strlen(description);
    if (length == 0 || description[length - 1] != 'A') {
        return 0;
    }
    return Contains(description, kDebugKit) || Contains(description, kWriter) ||
                   Contains(description, kMiniModule)
               ? 1
               : 0;
}

int CMyFtSpi::Open() {
    if (IsOpen()) {
        ReportError(LinkFailure::Misuse, "ERROR: CMyFtSpi was already opened.\n");
        return 0;
    }
    FT_DWORD count = 0;
    if (FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK || count == 0) {
        ReportError(LinkFailure::NoAdapter, "ERROR: No USB to SPI/I2C device(s) found\n");
        return 0;
    }
    bool unopened = false;
    for (FT_DWORD index = 0; index < count; ++index) {
        FT_HANDLE candidate = nullptr;
        if (FtOpen(static_cast<int>(index), &candidate) != FT_OK) {
            unopened = true;
            continue;  // busy with another program, or gone
        }
        FT_DWORD type = 0;
        FT_DWORD id = 0;
        char serial[kInfoTextSize] = {};
        char description[kInfoTextSize] = {};
        const bool known =
            Ftd2xx().FT_GetDeviceInfo(candidate, &type, &id, serial, description, nullptr) == FT_OK;
        description[kInfoTextSize - 1] = '\0';
        if (known && IsAcceptedAdapter(description)) {
            handle = candidate;
            writerAdapter = Contains(description, kWriter) ? 1 : 0;
            highSpeed = type == FT_DEVICE_2232H || type == FT_DEVICE_4232H ? 1 : 0;
            hChip = highSpeed || type == FT_DEVICE_232H ? 1 : 0;
            break;
        }
        Ftd2xx().FT_Close(candidate);
    }
    if (handle == nullptr) {
        ReportError(LinkFailure::NoAdapter,
                    "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n");
        if (!unopened) {
            // Every device listed was opened and none is an adapter to use: no other program
            // holds one, it is not there.
            NoteNoAdapterFound();
        }
        return 0;
    }
    ForgetExchangeMarks();
    const Ftd2xxBinding& ft = Ftd2xx();
    if (ft.FT_SetLatencyTimer(handle, kLatencyMs) != FT_OK ||
        ft.FT_SetBitMode(handle, 0, kModeReset) != FT_OK ||
        ft.FT_SetBitMode(handle, 0, kModeMpsse) != FT_OK) {
        ReportError(LinkFailure::Refused, "ERROR: FT_SetBitMode() failed.\n");
        return 0;
    }

    CmdBuffer setup;
    if (writerAdapter) {
        lowValue |= WriterLineBit;  // the writer line idles high
        lowDir |= WriterLineBit;
    }
    AppendLowPins(setup);
    highValue = 0x00;
    highDir = 0x00;
    AppendHighPins(setup);
    DeselectChip(setup);
    AppendHighSpeedSetup(setup);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!Write(setup.Data(), setup.Length())) {
            return 0;
        }
    }
    return SetClock(kOpenClockKHz);
}

int CMyFtSpi::SetClock(int kHz, bool quietResync) {
    if (kHz <= 0) {
        // The divisor below divides by kHz.
        ReportError(LinkFailure::Misuse, "SetClock(%d) failed: no such clock\n", kHz);
        return 0;
    }
    CmdBuffer command;
    AppendClock(command, kHz);
    int result;
    {
        std::lock_guard<std::mutex> hold(lock);
        result = Resync(quietResync);
        // Sent even when a quiet resync failed, so a gone adapter says so with the clock's own
        // text; not into a command a short write left cut, which would take it as its rest.
        if ((result || quietResync) && cutRest.empty()) {
            result = Write(command.Data(), command.Length()) && result;
        }
    }
    clockKHz = kHz;
    return result;
}

void CMyFtSpi::AppendClock(CmdBuffer& buffer, int kHz) {
    const int base = highSpeed ? kHighSpeedBaseKHz : kBaseKHz;
    const int divisor = (base - kHz) / kHz;
    buffer.AppendCommand({SetClockDivisor, static_cast<uint8_t>(divisor & 0xFF),
                          static_cast<uint8_t>((divisor >> 8) & 0xFF)});
}

void CMyFtSpi::AppendHighSpeedSetup(CmdBuffer& buffer) {
    if (highSpeed) {
        for (uint8_t op :
             {DisableClockDivideBy5, DisableAdaptiveClocking, DisableThreePhaseClocking}) {
            buffer.AppendCommand({op});
        }
    }
}

int CMyFtSpi::Write(const uint8_t* data, int length) {
    return WriteStream(data, length, 0);
}

int CMyFtSpi::WriteAhead(const uint8_t* data, int length) {
    return WriteStream(data, length, 0, true);
}

int CMyFtSpi::WriteStream(const uint8_t* data, int length, int lead, bool ahead) {
    FT_STATUS status = FT_INVALID_HANDLE;
    FT_DWORD written = 0;
    // A closed instance has no bound library to ask; answer as the library would.
    if (handle != nullptr) {
        status = Ftd2xx().FT_Write(handle, const_cast<uint8_t*>(data),
                                   static_cast<FT_DWORD>(length), &written);
    }
    if (status != FT_OK || written != static_cast<FT_DWORD>(length)) {
        ReportError(status != FT_OK ? LinkFailure::AdapterGone : LinkFailure::OutOfStep,
                    "FT_Write() failed -- (%d), bytes-written %d\n", static_cast<int>(status),
                    static_cast<int>(written));
        // The engine may have taken part of a command; a closed adapter has nothing to resync.
        outOfStep = handle != nullptr ? 1 : 0;
        const bool counted = status == FT_OK && written < static_cast<FT_DWORD>(length);
        partTaken = counted && written > 0 ? 1 : 0;
        NoteCut(data, length, lead, counted ? static_cast<int>(written) : -1);
        return 0;
    }
    cutRest.clear();
    cutUnknown = 0;
    // The lead bytes finish a command cut before: the stream's own commands start after them.
    UnreadStream stream;
    stream.busUs =
        StreamBusUs(data + lead, length - lead, clockKHz, highSpeed ? kHighSpeedBaseKHz : kBaseKHz);
    stream.busFromUs = g_restingWait ? LinkClock::NowUs() : 0;
    stream.length = length;
    if (ahead && unreadCount > 0 && unreadCount < kMaxUnread) {
        stream.ahead = true;
        unread[unreadCount++] = stream;
    } else {
        // Nothing else waited for: what an earlier stream without replies left goes.
        unread[0] = stream;
        unreadCount = 1;
    }
    return 1;
}

CMyFtSpi::UnreadStream CMyFtSpi::TakeUnread() {
    if (unreadCount == 0) {
        return {};
    }
    const UnreadStream front = unread[0];
    std::copy(unread + 1, unread + unreadCount, unread);
    --unreadCount;
    return front;
}

void CMyFtSpi::NoteCut(const uint8_t* data, int length, int lead, int taken) {
    cutRest.clear();
    if (taken < 0 || (taken < lead && cutUnknown)) {
        cutUnknown = 1;  // nobody knows where the engine stopped
        return;
    }
    cutUnknown = 0;
    if (taken < lead) {
        // Still inside the bytes that were to finish a command cut before.
        cutRest.assign(data + taken, data + lead);
        return;
    }
    int start = lead;
    while (start < taken) {
        const int size = CommandLength(data + start, length - start);
        const int end = size > 0 ? std::min(start + size, length) : length;
        if (end > taken) {
            cutRest.assign(data + taken, data + end);
            return;
        }
        start = end;
    }
}

void CMyFtSpi::RestBeforeLook(int64_t& firstUs, uint32_t elapsedMs) {
    if (!g_restingWait) {
        return;
    }
    // The replies cannot come before the bus has clocked the stream sent, and seldom before
    // the adapter's usual latency on top: one sleep for most of that, never past the bound,
    // then the short rests.
    const int64_t boundLeftUs = (int64_t{kReplyTimeoutMs} - int64_t{elapsedMs}) * 1000;
    const int64_t sleepUs = std::min(firstUs - kBusSleepMarginUs, boundLeftUs);
    firstUs = 0;
    LinkClock::SleepUs(sleepUs > kRestUs ? static_cast<int>(sleepUs) : kRestUs);
}

int CMyFtSpi::ReadExact(uint8_t* dst, int n) {
    const uint32_t start = LinkClock::NowMs();
    // Says something of this read only, also of one that has nothing to read.
    repliesLeftOver = 0;
    silent = 0;
    if (n <= 0) {
        return 1;
    }
    const Ftd2xxBinding& ft = Ftd2xx();
    FT_DWORD remaining = static_cast<FT_DWORD>(n);
    const UnreadStream stream = TakeUnread();
    const int64_t busUs = stream.busUs;
    const int64_t learnedUs = replyLatency.LowUs(stream.length);
    int64_t firstUs = busUs + learnedUs;
    if (g_restingWait && stream.ahead) {
        // Clocked right behind the stream before it, whose replies came one latency after its
        // bus time: this one's come its own bus time after those.
        firstUs = std::max<int64_t>(repliesSeenUs + busUs - LinkClock::NowUs(), 0);
    }
    // When the replies are due, once learnt. A stream written ahead sleeps to its replies'
    // time from the ones before it and rests as slept: waits on the clock there made more looks
    // (7.7 an exchange against 4.3) for no less processor time.
    const bool dueKnown = !stream.ahead && learnedUs > 0;
    const int64_t dueUs = stream.busFromUs + busUs + learnedUs;
    for (int looks = 1;; ++looks) {
        FT_DWORD waiting = 0;
        const FT_STATUS queue = ft.FT_GetQueueStatus(handle, &waiting);
        if (queue != FT_OK) {
            return GoneWhileWaiting("FT_GetQueueStatus", queue);
        }
        if (waiting > 0) {
            // Replies are coming: the next look follows at once, with no first sleep left.
            firstUs = 0;
            if (g_restingWait && remaining == static_cast<FT_DWORD>(n)) {
                repliesSeenUs = LinkClock::NowUs();
                // Found by the look that ended the long sleep, the replies may have come at any
                // time before it: they count as a rest earlier than what was learnt, so a sleep
                // that overran never lengthens the next one, and a latency that fell is found.
                // A stream written ahead waited for no latency of its own: it teaches nothing.
                const int64_t seenUs = repliesSeenUs - stream.busFromUs - busUs;
                if (!stream.ahead) {
                    replyLatency.Seen(stream.length,
                                      looks == 2 ? std::min(seenUs, learnedUs - kRestUs) : seenUs);
                }
            }
            repliesLeftOver |= waiting > remaining ? 1 : 0;
            FT_DWORD got = 0;
            const FT_STATUS read = ft.FT_Read(handle, dst, std::min(remaining, waiting), &got);
            if (read != FT_OK) {
                return GoneWhileWaiting("FT_Read", read);
            }
            got = std::min(got, remaining);
            dst += got;
            remaining -= got;
        }
        if (remaining == 0) {
            return 1;
        }
        const uint32_t elapsedMs = LinkClock::NowMs() - start;
        if (elapsedMs >= kReplyTimeoutMs) {
            ReportError(LinkFailure::TimeOut, "ReadExact() timeout!\n");
            outOfStep = 1;  // the missing replies may still come
            silent = remaining == static_cast<FT_DWORD>(n) ? 1 : 0;
            return 0;
        }
        if (waiting == 0) {
            // Closer to the time the replies are due than a short sleep's own lateness, the
            // next rest waits on the clock.
            const bool due = g_restingWait && firstUs == 0 && dueKnown &&
                             LinkClock::NowUs() >= dueUs - kWaitOnClockUs;
            if (due) {
                LinkClock::WaitUs(kRestUs);
            } else {
                RestBeforeLook(firstUs, elapsedMs);
            }
        }
    }
}

// A gone device does not come back within the bound: the wait ends at once, with the library's
// own status after the reply wait's text.
int CMyFtSpi::GoneWhileWaiting(const char* call, FT_STATUS status) {
    ReportError(LinkFailure::AdapterGone, "ReadExact() timeout!\n");
    ReportError("%s() failed -- (%d)\n", call, static_cast<int>(status));
    outOfStep = 1;
    return 0;
}

void CMyFtSpi::SetRestingWait(int on) {
    g_restingWait = on != 0 ? 1 : 0;
}

int CMyFtSpi::RestingWait() {
    return g_restingWait;
}

int CMyFtSpi::RepliesWaiting() {
    FT_DWORD waiting = 0;
    return handle != nullptr && Ftd2xx().FT_GetQueueStatus(handle, &waiting) == FT_OK && waiting > 0
               ? 1
               : 0;
}

int CMyFtSpi::Resync(bool quiet) {
    if (!outOfStep || handle == nullptr) {
        return 1;
    }
    // Drops what a failing step reports when the caller ignores the outcome.
    const size_t textBefore = ErrorTextSize();
    auto fail = [&] {
        if (quiet) {
            DropErrorTextAfter(textBefore);
        }
        return 0;
    };
    const unsigned count = probeCount++;
    const uint8_t probe[2] = {
        static_cast<uint8_t>(ProbeOpcodeBase + (count / ProbeOpcodeCount) % ProbeOpcodeCount),
        static_cast<uint8_t>(ProbeOpcodeBase + count % ProbeOpcodeCount)};
    CmdBuffer stream;
    if (cutUnknown) {
        // A library that gives no count stops only where a bulk transfer stops, where no
        // command is cut: the zeros are unknown opcodes there, only answered. Anywhere else
        // they finish any command the link sends (none is longer than four bytes) with the
        // shortest lengths.
        stream.Append({0x00, 0x00, 0x00});
    } else {
        // The cut command finished with the bytes the host had written for it.
        for (uint8_t byte : cutRest) {
            stream.Append(byte);
        }
    }
    const int lead = stream.Length();
    AppendHighPins(stream);
    AppendHighSpeedSetup(stream);
    if (clockKHz > 0) {
        AppendClock(stream, clockKHz);
    }
    AppendLineRecovery(stream);
    AppendLowPins(stream);
    for (uint8_t op : {probe[0], probe[1], SendImmediate}) {
        stream.AppendCommand({op});
    }
    if (!WriteStream(stream.Data(), stream.Length(), lead) || !AwaitProbeEcho(probe)) {
        return fail();
    }
    outOfStep = 0;
    return 1;
}

void CMyFtSpi::AppendLineRecovery(CmdBuffer& /*buffer*/) {}

void CMyFtSpi::AppendClockPulses(CmdBuffer& buffer, int count, uint8_t dataBits) {
    for (; count > 0; count -= 8) {
        const uint8_t bits = static_cast<uint8_t>(std::min(count, 8) - 1);
        if (hChip) {
            buffer.AppendCommand({ClockBitsNoData, bits});
        } else {
            buffer.AppendCommand({BitsOutFallingEdge, bits, dataBits});
        }
    }
}

// Reads until the last four bytes are the probe's echo. Whatever comes before it answers
// commands sent before the probe and is dropped. Nothing was sent after the probe: a byte that
// follows it answers nothing, and the adapter is not in step.
int CMyFtSpi::AwaitProbeEcho(const uint8_t probe[2]) {
    const uint8_t echo[4] = {BadCommandReply, probe[0], BadCommandReply, probe[1]};
    const Ftd2xxBinding& ft = Ftd2xx();
    const uint32_t start = LinkClock::NowMs();
    const uint32_t boundMs = silent ? kSilentEchoMs : kReplyTimeoutMs;
    silent = 0;  // one short wait: a resync after it waits the whole bound
    int64_t busUs = TakeUnread().busUs;
    uint8_t last[4] = {};
    unsigned seen = 0;
    uint8_t chunk[256];
    for (;;) {
        FT_DWORD waiting = 0;
        FT_DWORD got = 0;
        const FT_STATUS queue = ft.FT_GetQueueStatus(handle, &waiting);
        if (queue != FT_OK) {
            return GoneWhileWaiting("FT_GetQueueStatus", queue);
        }
        if (waiting > 0) {
            const FT_STATUS read =
                ft.FT_Read(handle, chunk, std::min<FT_DWORD>(waiting, sizeof chunk), &got);
            if (read != FT_OK) {
                return GoneWhileWaiting("FT_Read", read);
            }
            for (FT_DWORD i = 0; i < got; ++i) {
                std::memmove(last, last + 1, 3);
                last[3] = chunk[i];
                if (++seen >= 4 && std::memcmp(last, echo, 4) == 0) {
                    if (i + 1 < got || waiting > got) {
                        ReportError(LinkFailure::OutOfStep,
                                    "Resync() failed: replies after the echo\n");
                        return 0;
                    }
                    return 1;
                }
            }
        }
        const uint32_t elapsedMs = LinkClock::NowMs() - start;
        if (elapsedMs >= boundMs) {
            ReportError(LinkFailure::TimeOut, "ReadExact() timeout!\n");
            return 0;
        }
        RestBeforeLook(busUs, elapsedMs);
    }
}

void CMyFtSpi::DeselectChip(CmdBuffer& buffer) {
    lowValue |= ChipSelectBit;
    AppendLowPins(buffer);
}

void CMyFtSpi::AppendLowPins(CmdBuffer& buffer) {
    buffer.AppendCommand({SetBitsLow, lowValue, lowDir});
}

void CMyFtSpi::AppendHighPins(CmdBuffer& buffer) {
    buffer.AppendCommand({SetBitsHigh, highValue, highDir});
}

void CMyFtSpi::WriterLineLow() {
    if (SendWriterLine(false)) {
        LinkClock::SleepMs(kWriterSettleMs);
    }
}

void CMyFtSpi::WriterLineHigh() {
    SendWriterLine(true);
}

bool CMyFtSpi::SendWriterLine(bool high) {
    if (!writerAdapter) {
        return false;
    }
    if (high) {
        lowValue |= WriterLineBit;
    } else {
        lowValue &= static_cast<uint8_t>(~WriterLineBit);
    }
    CmdBuffer pins;
    AppendLowPins(pins);
    std::lock_guard<std::mutex> hold(lock);
    if (Resync(true)) {
        Write(pins.Data(), pins.Length());
    }
    return true;
}

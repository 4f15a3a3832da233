#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "link/cmd_buffer.h"
#include "link/ftd2xx_binding.h"
#include "link/mpsse.h"
#include "link/reply_latency.h"

// One opened channel of an FTDI adapter in MPSSE mode: finds and sets up an accepted adapter,
// sends command streams in one USB write each and reads their replies back. Operations return
// 1 for success and 0 for failure, with the reason appended to the error text.
class CMyFtSpi {
public:
    CMyFtSpi() = default;
    // Closes the adapter.
    virtual ~CMyFtSpi();
    CMyFtSpi(const CMyFtSpi&) = delete;
    CMyFtSpi& operator=(const CMyFtSpi&) = delete;

    // If open, closes the device handle. Always 1.
    virtual int Close();
    virtual int IsOpen();

    // Opens the first accepted adapter (lowest device index), sets latency 16 ms and MPSSE
    // mode, sends the pin set-up (chip select high, high pin byte all inputs, plus the clock
    // set-up of a high-speed chip) and a 6 MHz clock. If the latency or bit mode is refused,
    // or a later step fails, the handle stays open for the caller to close.
    int Open();
    // Sends the divisor for kHz (base 30 MHz on a high-speed chip, else 6 MHz) and remembers
    // kHz even when the send fails. quietResync: the caller ignores the result (on the way out
    // of a failure), so a resync in front of the send adds no text.
    int SetClock(int kHz, bool quietResync = false);
    // One FT_Write of the whole stream; fails unless every byte was taken, and then leaves
    // the adapter out of step, remembering the host's bytes that finish a command the cut fell
    // in. Callers hold lock.
    int Write(const uint8_t* data, int length);
    // Write, for a stream sent while the replies of streams written before it are still to be
    // read: the engine clocks it once it has clocked them, so its replies come after theirs and
    // its reply latency passes while the next one is on the bus. ReadExact waits for the
    // oldest unread stream's replies. At most kMaxUnread streams are waited for so; a stream
    // beyond them counts as written alone.
    int WriteAhead(const uint8_t* data, int length);
    static constexpr int kMaxUnread = 4;
    // Reads exactly n reply bytes, polling the receive queue (without sleeping unless the
    // resting wait is on); fails after 5000 ms, with the bytes already read left in dst and
    // the adapter out of step. Notes when the queue held more than was still to be read
    // (RepliesLeftOver).
    int ReadExact(uint8_t* dst, int n);
    // How every adapter object waits for replies (ReadExact and Resync's wait for its echo),
    // process-wide: busy polling (the default), or a rest after each look that finds the queue
    // empty, the first sized by the stream's bus time and the adapter's latency, the others
    // kRestUs. The bound and the texts are the same (link/README.md, "The reply wait").
    static void SetRestingWait(int on);
    static int RestingWait();
    static constexpr int kRestUs = 20;
    // The last ReadExact saw more replies waiting than it was reading: they belong to no
    // command of its exchange, so the replies it read may not be the exchange's own.
    int RepliesLeftOver() const { return repliesLeftOver; }
    // Looks at the receive queue once: bytes still there after an exchange's replies were read.
    // Callers hold lock.
    int RepliesWaiting();
    // The replies of an exchange did not come out as expected: the next exchange resyncs.
    void MarkOutOfStep() { outOfStep = handle != nullptr ? 1 : 0; }
    // Every exchange calls this first, holding lock. Out of step (a short or failed write, a
    // reply time-out, replies that did not add up), it sends one stream that finishes a command
    // the cut fell in, sets the pins and the clock again, clears the bus (AppendLineRecovery)
    // and ends in a probe of its own, then reads until the probe's echo, within the 5000 ms
    // time-out (link/README.md, "Out of step"). 1 when in step; nothing is sent when the
    // adapter was in step already. On failure the adapter stays out of step and the step that
    // failed reports its text, unless quiet (a send whose result is ignored).
    int Resync(bool quiet = false);
    int IsOutOfStep() const { return outOfStep; }
    // The last write that failed was taken in part (the library said how much).
    int PartOfLastWriteTaken() const { return partTaken; }

    // Chip select high (inactive), appended to buffer.
    void DeselectChip(CmdBuffer& buffer);
    // 0x80 / 0x82 with the current value and direction of the low / high pin byte.
    void AppendLowPins(CmdBuffer& buffer);
    void AppendHighPins(CmdBuffer& buffer);
    // ADBUS7 of the writer adapter: low while a connection is open (then 20 ms for the writer
    // to follow), high while idle. Nothing on other adapters; send failures are ignored.
    void WriterLineLow();
    void WriterLineHigh();

    // A description names one of the accepted adapters and ends in "A" (the first channel).
    static int IsAcceptedAdapter(const char* description);

    int IsHighSpeed() const { return highSpeed; }
    // FT2232H, FT4232H, FT232H: the opcodes of the H chips (clocking without data) are there.
    int IsHChip() const { return hChip; }
    int IsWriterAdapter() const { return writerAdapter; }
    int ClockKHz() const { return clockKHz; }

    // Held around every send of a stream together with the read of its replies.
    std::mutex lock;

protected:
    // Appended by Resync before the low pins are set again. Nothing here: the low pins end
    // with chip select high, which ends any SPI transfer.
    virtual void AppendLineRecovery(CmdBuffer& buffer);
    // Count TCK pulses at the clock set, from the idle level and back, moving no data onto a
    // pin that is an input. dataBits goes out on ADBUS1 where the chip lacks clocking without
    // data (then ADBUS1's latch follows it).
    void AppendClockPulses(CmdBuffer& buffer, int count, uint8_t dataBits);

    FT_HANDLE handle = nullptr;
    int highSpeed = 0;
    int hChip = 0;
    int writerAdapter = 0;
    uint8_t lowValue = 0x00;
    uint8_t lowDir = mpsse::InitialLowDir;
    uint8_t highValue = 0x00;
    uint8_t highDir = 0x00;
    int clockKHz = 0;

private:
    // Write, where the stream's first lead bytes finish a command an earlier write cut.
    int WriteStream(const uint8_t* data, int length, int lead, bool ahead = false);
    // After a write the adapter took only taken bytes of (-1: it did not say how many): the
    // host's own bytes that finish the command the cut fell in, for the resync to send first.
    void NoteCut(const uint8_t* data, int length, int lead, int taken);
    void ForgetExchangeMarks();
    // The writer line's new level sent, whatever the send gives; false on another adapter.
    bool SendWriterLine(bool high);
    void AppendHighSpeedSetup(CmdBuffer& buffer);
    void AppendClock(CmdBuffer& buffer, int kHz);
    int AwaitProbeEcho(const uint8_t probe[2]);
    // A look at the receive queue failed: the device is gone. Fails the wait at once.
    int GoneWhileWaiting(const char* call, FT_STATUS status);
    // The resting wait's pause after a look that found nothing, elapsedMs into the wait: first
    // most of firstUs (then 0), never past the bound, after that kRestUs.
    void RestBeforeLook(int64_t& firstUs, uint32_t elapsedMs);

    int outOfStep = 0;
    int repliesLeftOver = 0;
    // The rest of the command the last write cut, from the host's stream; and whether a failed
    // write left the engine at a place nobody knows (then zeros, the shortest lengths).
    std::vector<uint8_t> cutRest;
    int cutUnknown = 0;
    // The last reply wait ran out its bound with nothing received at all.
    int silent = 0;
    int partTaken = 0;
    // Per stream written whose replies no wait has taken yet, oldest first: its bus time, when
    // its write returned (kept by the resting wait only), and whether it was written ahead.
    struct UnreadStream {
        int64_t busUs = 0;
        int64_t busFromUs = 0;
        bool ahead = false;
        int length = 0;  // its length in bytes, by which its latency is learnt
    };
    UnreadStream TakeUnread();
    UnreadStream unread[kMaxUnread];
    int unreadCount = 0;
    // When the last wait's first replies were found (the resting wait only).
    int64_t repliesSeenUs = 0;
    ReplyLatency replyLatency;
    // Resyncs so far; the next probe is made from it.
    unsigned probeCount = 0;
};

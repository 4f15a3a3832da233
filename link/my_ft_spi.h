#pragma once

#include <cstdint>
#include <mutex>

#include "link/cmd_buffer.h"
#include "link/ftd2xx_binding.h"
#include "link/mpsse.h"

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
    // kHz even when the send fails.
    int SetClock(int kHz);
    // One FT_Write of the whole stream; fails unless every byte was taken, and then leaves
    // the adapter out of step. Callers hold lock.
    int Write(const uint8_t* data, int length);
    // Reads exactly n reply bytes, polling the receive queue (without sleeping unless the
    // resting wait is on); fails after 5000 ms, with the bytes already read left in dst and
    // the adapter out of step.
    int ReadExact(uint8_t* dst, int n);
    // How every adapter object waits for replies, process-wide: busy polling (the default), or
    // a rest of kRestUs between looks at the queue, which leaves the processor to others for
    // a little more wall time per access. The bound and the texts are the same.
    static void SetRestingWait(int on);
    static int RestingWait();
    static constexpr int kRestUs = 20;
    // Every exchange calls this first, holding lock. After a short or failed write or a reply
    // time-out the engine may be inside a cut command and replies of that exchange may still
    // be queued or on their way. Out of step, it reads away what is queued, resets the MPSSE
    // (bit mode 0, then 2), sends the high pin byte, the high-speed set-up, the clock last
    // set, what the lines need to be idle again (AppendLineRecovery) and the current low pins,
    // and checks that the bad opcode 0xAA comes back as FA AA. 1 when in step; nothing is sent when
    // the adapter was in step already. On failure the text of the step that failed is reported and
    // the adapter stays out of step.
    int Resync();
    int IsOutOfStep() const { return outOfStep; }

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
    int IsWriterAdapter() const { return writerAdapter; }
    int ClockKHz() const { return clockKHz; }

    // Held around every send of a stream together with the read of its replies.
    std::mutex lock;

protected:
    // Appended by Resync before the low pins are set again. Nothing here: the low pins end
    // with chip select high, which ends any SPI transfer.
    virtual void AppendLineRecovery(CmdBuffer& buffer);

    FT_HANDLE handle = nullptr;
    int highSpeed = 0;
    int writerAdapter = 0;
    uint8_t lowValue = 0x00;
    uint8_t lowDir = mpsse::InitialLowDir;
    uint8_t highValue = 0x00;
    uint8_t highDir = 0x00;
    int clockKHz = 0;

private:
    void AppendHighSpeedSetup(CmdBuffer& buffer);
    void AppendClock(CmdBuffer& buffer, int kHz);
    void DiscardReplies();

    int outOfStep = 0;
};

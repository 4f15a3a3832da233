// Replies that take their time: the host sees the replies of a write only once the bus has
// clocked its stream and one USB latency has passed. Time is frozen and stepped, never waited.
#include "tests/sim/sim_adapter.h"

namespace {

// 25 bytes clocked in at 100 kHz: 200 bits, 2 ms of bus time (and 50 ns for the command's
// three bytes), 25 replies.
const std::vector<std::uint8_t> kTwoMsRead = {0x20, 24, 0x00};
constexpr DWORD kTwoMsReplies = 25;

class ReplyTimingTest : public SimBenchTest {
protected:
    void SetUp() override {
        SimBenchTest::SetUp();
        pvsim_reply_timing(1);
    }
    void TearDown() override {
        SimBenchTest::TearDown();
        pvsim_reply_timing(0);
    }
    // The adapter at 100 kHz, simulated time frozen from here on.
    void openFrozen(const char* config = nullptr) {
        openBench(config);
        pvsim_freeze_time(1);
    }
    void write(const std::vector<std::uint8_t>& bytes) {
        DWORD written = 0;
        ASSERT_EQ(FT_OK, FT_Write(adapter.handle, const_cast<std::uint8_t*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), &written));
    }
    DWORD waiting() {
        DWORD n = 99;
        EXPECT_EQ(FT_OK, FT_GetQueueStatus(adapter.handle, &n));
        return n;
    }
};

TEST_F(ReplyTimingTest, ReplyWaitsForBusTimeAndLatency) {
    openFrozen("[Adapter0]\ndescription = FT2232H MiniModule A\nusb_latency_us = 1500\n");
    write(kTwoMsRead);
    EXPECT_EQ(0u, waiting());
    std::uint8_t buffer[kTwoMsReplies] = {};
    DWORD got = 99;
    EXPECT_EQ(FT_OK, FT_Read(adapter.handle, buffer, kTwoMsReplies, &got));
    EXPECT_EQ(0u, got) << "FT_Read hands out nothing that has not arrived";
    // Due at 2 ms of bus time + 1.5 ms of latency: not there at 3 ms, there at 4 ms.
    pvsim_advance_ms(3);
    EXPECT_EQ(0u, waiting());
    pvsim_advance_ms(1);
    EXPECT_EQ(kTwoMsReplies, waiting());
    EXPECT_EQ(FT_OK, FT_Read(adapter.handle, buffer, kTwoMsReplies, &got));
    EXPECT_EQ(kTwoMsReplies, got);
    EXPECT_EQ(0xFF, buffer[kTwoMsReplies - 1]) << "SDA released: the pull-up reads 1s";
}

TEST_F(ReplyTimingTest, StreamWaitsForTheBusToClockTheOneBefore) {
    openFrozen();
    ASSERT_EQ(1, pvsim_usb_latency_us(0));
    write(kTwoMsRead);
    write(kTwoMsRead);  // starts on the bus once the first is done, at 2 ms; done after 4 ms
    pvsim_advance_ms(3);
    EXPECT_EQ(kTwoMsReplies, waiting());
    pvsim_advance_ms(2);
    EXPECT_EQ(2 * kTwoMsReplies, waiting());
}

TEST_F(ReplyTimingTest, LateReplyComesWithTheNextWriteAtOnce) {
    openFrozen();
    ASSERT_EQ(1, pvsim_usb_latency_us(0));
    ASSERT_EQ(1, pvsim_set_fault("late_reply", 1));
    write(kTwoMsRead);
    pvsim_advance_ms(3);
    EXPECT_EQ(0u, waiting()) << "held back past its time";
    write(kTwoMsRead);
    EXPECT_EQ(kTwoMsReplies, waiting()) << "the held-back replies, ahead of the new ones";
    pvsim_advance_ms(3);
    EXPECT_EQ(2 * kTwoMsReplies, waiting());
}

TEST_F(ReplyTimingTest, PollsWhileTheReplyIsOnItsWayCountAsWaiting) {
    openFrozen();
    ASSERT_EQ(1, pvsim_usb_latency_us(1000));
    write(kTwoMsRead);  // due just after 3 ms
    waiting();
    pvsim_advance_ms(1);
    waiting();
    pvsim_advance_ms(3);
    EXPECT_EQ(kTwoMsReplies, waiting());  // arrived: the 3 ms since the last poll count
    pvsim_advance_ms(5);
    waiting();  // nothing on its way: not waiting
    EXPECT_NEAR(4000.0, pvsim_reply_wait_us(), 1e-6);
}

TEST_F(ReplyTimingTest, OffRepliesAreThereAtOnceAndTheModeOutlivesReset) {
    pvsim_reply_timing(0);
    pvsim_reset();
    openFrozen();
    write(kTwoMsRead);
    EXPECT_EQ(kTwoMsReplies, waiting());
    EXPECT_EQ(0, pvsim_usb_latency_us(-1));
}

}  // namespace

#pragma once

// What the tests of the link against the simulated bench share: a fixture that puts the bench,
// the binding, the clock and the error text back to their defaults, and readers of the
// simulator's trace.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "link/conn_interface.h"
#include "link/error_text.h"
#include "link/ftd2xx_binding.h"
#include "link/i2c_connection.h"
#include "link/link_clock.h"
#include "link/my_ft_spi.h"
#include "sim/pvsim.h"
#include "tests/link/sim_backend.h"

namespace linktest {

inline constexpr int kChip = 0x2C;  // PV9142 of the default bench

inline std::string Hex(std::initializer_list<uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// Trace lines since the last reset, in order.
inline std::vector<std::string> TraceLines() {
    std::vector<std::string> lines;
    std::istringstream in(pvsim_trace_text());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The hex payloads of the "w" lines, one per FT_Write, in order: on a face that splits writes
// into USB transfers, a full transfer and the ones after it are one write.
inline std::vector<std::string> WrittenStreams() {
    std::vector<std::string> streams;
    bool continued = false;
    for (const std::string& line : TraceLines()) {
        if (line.rfind("w ", 0) != 0) {
            continued = false;
            continue;
        }
        if (continued) {
            streams.back() += line.substr(2);
        } else {
            streams.push_back(line.substr(2));
        }
        continued = kBackend.writeChunk > 0 &&
                    line.size() == 2 + 2 * static_cast<size_t>(kBackend.writeChunk);
    }
    return streams;
}

// The USB writes (kBackend.writeCall) one FT_Write of that many bytes costs on this face.
inline long UsbWrites(long bytes) {
    if (kBackend.writeChunk == 0 || bytes <= kBackend.writeChunk) {
        return 1;
    }
    return (bytes + kBackend.writeChunk - 1) / kBackend.writeChunk;
}

// An expected error text as this face gives it: where a write the adapter takes only part of
// fails whole, the text of a short write ("(0), bytes-written n") becomes that of a
// failed one.
inline std::string FaceText(const std::string& text) {
    const std::string shortWrite = "FT_Write() failed -- (0), bytes-written ";
    if (!kBackend.shortWriteFails || text.rfind(shortWrite, 0) != 0) {
        return text;
    }
    return "FT_Write() failed -- (4), bytes-written 0" + text.substr(text.find('\n'));
}

// What the slaves saw after the bus clear an open of the adapter begins with (each STOP of
// which is framed "S P" on an idle bus), from the first address byte on.
inline std::string BusLogAfterTheClear() {
    const std::string log = pvsim_bus_log();
    const size_t first = log.find_first_not_of("SP ");
    if (first == std::string::npos) {
        return "";
    }
    const size_t start = log.rfind('S', first);
    return start == std::string::npos ? log : log.substr(start);
}

inline std::string TakeErrorText() {
    return GetErrorText();
}

// A millisecond counter that moves 250 ms every time it is read, and a sleep that only
// counts, so a 5 s time-out or a 20 ms wait passes without waiting.
inline uint32_t g_fakeNowMs = 0;
inline std::vector<int> g_sleepsMs;
inline uint32_t FakeTick() {
    return g_fakeNowMs += 250;
}
inline void FakeSleep(int ms) {
    g_sleepsMs.push_back(ms);
}
// The reply wait's short rests, counted only.
inline std::vector<int> g_sleepsUs;
inline void FakeSleepUs(int us) {
    g_sleepsUs.push_back(us);
}

// A microsecond counter that stands still: the resting wait then learns no reply latency
// (every reply seems to come at once), and its sleeps are those of the bus time alone.
inline int64_t FrozenMicroTick() {
    return 0;
}

// A millisecond counter that takes the frozen simulated time along, one millisecond a look, so
// replies that take their time (pvsim_reply_timing) come while the link polls for them.
inline uint32_t g_benchNowMs = 0;
inline uint32_t BenchTick() {
    pvsim_advance_ms(1);
    return ++g_benchNowMs;
}

// An open connection that is closed at the end of the scope.
class Connection {
public:
    explicit Connection(int slaveByte) : conn_(OpenConnection(CONN_I2C, slaveByte, 0)) {}
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnInterface* get() const { return conn_; }
    explicit operator bool() const { return conn_ != nullptr; }
    int Read(int reg, uint8_t* dst, int count) { return conn_->ReadRegs(conn_, reg, dst, count); }
    int Write(int reg, const uint8_t* src, int count) {
        return conn_->WriteRegs(conn_, reg, src, count);
    }
    void Close() {
        if (conn_ != nullptr) {
            conn_->Close(conn_);
            conn_ = nullptr;
        }
    }

private:
    ConnInterface* conn_;
};

// Benches other than the default one (two channels of an FT2232H module, PV9142 at 0x2C and
// PV9146 at 0x2E on channel A).
inline constexpr const char* kBenchType7 =
    "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 7\n";
inline constexpr const char* kBenchType8 =
    "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 8\n";
inline constexpr const char* kBenchWriter =
    "[Adapter0]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n";
inline constexpr const char* kBenchChannelBFirst =
    "[Adapter0]\ndescription = FT2232H MiniModule B\n"
    "[Adapter1]\ndescription = FT2232H MiniModule A\n";
inline constexpr const char* kBenchTwoAccepted =
    "[Adapter0]\ndescription = Tessel Debug Kit A\n"
    "[Adapter1]\ndescription = FT2232H MiniModule A\n";
inline constexpr const char* kBenchEmpty = "";
inline constexpr const char* kBenchUnaccepted =
    "[Adapter0]\ndescription = Dual RS232-HS A\n"
    "[Adapter1]\ndescription = Single RS232-HS\ntype = 8\n";
inline constexpr const char* kBenchOnlyChannelB =
    "[Adapter0]\ndescription = FT2232H MiniModule B\n";
inline constexpr const char* kBenchAllBusy =
    "[Adapter0]\ndescription = FT2232H MiniModule A\nbusy = 1\n"
    "[Adapter1]\ndescription = Tessel Debug Kit A\nbusy = 1\n";
inline constexpr const char* kBenchChipAt50 =
    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
    "[Chip0]\nadapter = 0\naddress = 0x50\nmodel = 9142\n";

// A case of a table: a bench (nullptr: the default one) with one fault set on it (nullptr:
// none), and the error text that follows.
struct BenchFault {
    const char* name;
    const char* bench;
    const char* fault;
    long value;
    const char* text;
};

inline std::string BenchFaultName(const testing::TestParamInfo<BenchFault>& info) {
    return info.param.name;
}

// Healthy default bench with replies at once, default binding, fake clock, empty error text
// and records. A test that configures a bench of its own does it first thing.
class LinkBench : public testing::Test {
protected:
    void SetUp() override {
        UseSimulatedLibrary();
        pvsim_reply_timing(0);
        pvsim_reset();
        LinkClock::SetTickSource(FakeTick);
        LinkClock::SetSleep(FakeSleep);
        LinkClock::SetSleepUs(FakeSleepUs);
        LinkClock::SetMicroTickSource(FrozenMicroTick);
        CMyFtSpi::SetRestingWait(0);
        g_sleepsMs.clear();
        g_sleepsUs.clear();
        ClearErrorText();
    }
    void TearDown() override {
        EXPECT_EQ(I2cConnectionCount(), 0) << "a test left a connection open";
        LinkClock::SetTickSource(nullptr);
        LinkClock::SetSleep(nullptr);
        LinkClock::SetSleepUs(nullptr);
        LinkClock::SetMicroTickSource(nullptr);
        CMyFtSpi::SetRestingWait(0);
        ForgetSimulatedLibrary();
        ClearErrorText();
    }

    // Replaces the bench (nullptr: the default one); the records start empty.
    static void Configure(const char* ini) {
        if (ini == nullptr) {
            pvsim_reset();
            return;
        }
        ASSERT_EQ(pvsim_configure(ini), 1) << ini;
    }

    static void Arrange(const BenchFault& c) {
        Configure(c.bench);
        if (c.fault != nullptr) {
            ASSERT_EQ(pvsim_set_fault(c.fault, c.value), 1) << c.fault;
        }
    }

    // Every access so far was well-formed I2C as the slaves saw it.
    static void ExpectNoViolation() {
        const int count = pvsim_violation_count();
        for (int i = 0; i < count; ++i) {
            ADD_FAILURE() << "I2C violation: " << pvsim_violation(i);
        }
    }
};

}  // namespace linktest

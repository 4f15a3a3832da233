#ifndef PVSIM_TESTS_SIM_ADAPTER_H
#define PVSIM_TESTS_SIM_ADAPTER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/d2xx_abi.h"
#include "sim/pvsim.h"

// Test side of the bench: opens a device through the exported D2XX calls and builds MPSSE
// streams by hand from FTDI's AN_108 opcodes, the way an I2C master over MPSSE is usually
// written (pins with 0x80, bytes out with 0x11, acknowledge in with 0x22, bytes in with 0x20).
class SimAdapter {
public:
    // Low pins: SCL = ADBUS0, SDA out = ADBUS1, SDA in = ADBUS2.
    static constexpr std::uint8_t Scl = 0x01;
    static constexpr std::uint8_t Sda = 0x02;

    bool open(int index = 0) {
        if (FT_Open(index, &handle) != FT_OK) {
            return false;
        }
        return FT_SetBitMode(handle, 0, 0) == FT_OK && FT_SetBitMode(handle, 0, 2) == FT_OK;
    }
    void close() {
        if (handle) {
            FT_Close(handle);
            handle = nullptr;
        }
    }

    SimAdapter& raw(std::initializer_list<int> bytes) {
        for (int b : bytes) {
            stream.push_back(static_cast<std::uint8_t>(b));
        }
        return *this;
    }
    SimAdapter& pins(std::uint8_t value, std::uint8_t dir) { return raw({0x80, value, dir}); }
    // Both lines driven, SDA falls while SCL is high, then SCL low.
    SimAdapter& start() {
        return pins(Sda, Scl | Sda)
            .pins(Scl | Sda, Scl | Sda)
            .pins(Scl, Scl | Sda)
            .pins(0, Scl | Sda);
    }
    SimAdapter& stop() {
        return pins(0, Scl | Sda)
            .pins(Scl, Scl | Sda)
            .pins(Scl | Sda, Scl | Sda)
            .pins(Scl | Sda, 0);
    }
    // Byte out on the falling edge, SDA released, acknowledge sampled on the rising edge.
    SimAdapter& writeByte(std::uint8_t b) {
        pins(0, Scl | Sda).raw({0x11, 0x00, 0x00, b});
        pins(0, Scl).raw({0x22, 0x00});
        ++replies;
        return *this;
    }
    // Byte in on the rising edge, then the master's acknowledge (low) or not (high).
    SimAdapter& readByte(bool ack) {
        pins(0, Scl).raw({0x20, 0x00, 0x00});
        pins(0, Scl | Sda).raw({0x13, 0x00, ack ? 0x00 : 0x80});
        ++replies;
        return *this;
    }

    // Sends the stream in one write and reads every reply it produced.
    std::vector<std::uint8_t> exchange() {
        raw({0x87});
        std::vector<std::uint8_t> out = send(stream);
        stream.clear();
        replies = 0;
        return out;
    }
    std::vector<std::uint8_t> send(const std::vector<std::uint8_t>& bytes) {
        DWORD written = 0;
        EXPECT_EQ(FT_OK, FT_Write(handle, const_cast<std::uint8_t*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), &written));
        EXPECT_EQ(bytes.size(), written);
        return drain();
    }
    std::vector<std::uint8_t> drain() {
        DWORD waiting = 0;
        EXPECT_EQ(FT_OK, FT_GetQueueStatus(handle, &waiting));
        std::vector<std::uint8_t> out(waiting);
        DWORD got = 0;
        if (waiting > 0) {
            EXPECT_EQ(FT_OK, FT_Read(handle, out.data(), waiting, &got));
        }
        out.resize(got);
        return out;
    }

    // The chip's transactions. Data bytes come back from readRegs; acknowledge replies of the
    // last exchange are kept in acks (bit 0 only: 0 = acknowledged).
    SimAdapter& setAddress(std::uint8_t slave, std::uint16_t reg) {
        return start()
            .writeByte(slave)
            .writeByte(0x00)
            .writeByte(reg >> 8)
            .writeByte(reg & 0xFF)
            .stop();
    }
    SimAdapter& writeRegs(std::uint8_t slave, std::uint16_t reg,
                          const std::vector<std::uint8_t>& data) {
        setAddress(slave, reg);
        start().writeByte(slave).writeByte(0x03).writeByte(static_cast<std::uint8_t>(data.size()));
        for (std::uint8_t b : data) {
            writeByte(b);
        }
        return stop();
    }
    // Reads n (1..32) registers: the data bytes the chip sends (n + 1 for n >= 3).
    SimAdapter& readRegs(std::uint8_t slave, std::uint16_t reg, int n) {
        setAddress(slave, reg);
        start().writeByte(slave).writeByte(static_cast<std::uint8_t>(0x80 | (n & 0x1F)));
        start().writeByte(slave | 1);
        const int bytes = n >= 3 ? n + 1 : n;
        for (int i = 0; i < bytes; ++i) {
            readByte(i + 1 < bytes);
        }
        return stop();
    }
    void enterHardwareMode(std::uint8_t slave) {
        setAddress(slave, 0x5AA5);
        exchange();
    }

    FT_HANDLE handle = nullptr;
    std::vector<std::uint8_t> stream;
    int replies = 0;
};

// A bench fresh from pvsim_reset (or the text given), replies at once, with device 0 open in
// MPSSE mode at 60 MHz base and 100 kHz.
class SimBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        pvsim_reply_timing(0);
        pvsim_reset();
    }
    void TearDown() override {
        adapter.close();
        pvsim_reset();
    }
    void openBench(const char* config = nullptr) {
        if (config) {
            ASSERT_EQ(1, pvsim_configure(config));
        }
        ASSERT_TRUE(adapter.open());
        adapter.raw({0x8A, 0x97, 0x8D, 0x86, 0x2B, 0x01});  // 30 MHz / 300 = 100 kHz
        adapter.pins(SimAdapter::Scl | SimAdapter::Sda, 0);
        EXPECT_TRUE(adapter.exchange().empty());
        pvsim_clear_records();
    }
    static std::vector<std::string> violations() {
        std::vector<std::string> out;
        for (int i = 0; i < pvsim_violation_count(); ++i) {
            out.emplace_back(pvsim_violation(i));
        }
        return out;
    }
    SimAdapter adapter;
};

#endif

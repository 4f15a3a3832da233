#pragma once

// What the register editor's tests share: a fixture with the default simulated bench (time
// frozen, so the scan registers hold still) and chip 0x2C open, a log route that records its
// lines, and a reader of the simulated bus log that turns it back into register accesses.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "chip/chip_device.h"
#include "link/error_text.h"
#include "sim/pvsim.h"
#include "ui/log_route.h"

namespace regtest {

constexpr uint8_t kChipA = 0x2C;  // PV9142 on the default bench

// The lines a page logs, in order, without time stamps.
class RecordingLog : public LogRoute {
public:
    void AddLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// One register access as the chip saw it on the bus.
struct BusAccess {
    char kind;  // 'r' or 'w'
    int reg;
    std::vector<uint8_t> bytes;  // written ones; empty for reads
    int count;
};

// The accesses to one chip since the records were last cleared, in order. Set-address
// transactions move the chip's pointer; writes and reads advance it.
inline std::vector<BusAccess> BusAccesses(uint8_t slave = kChipA) {
    std::istringstream in(pvsim_bus_log());
    std::vector<std::vector<std::string>> transactions;
    for (std::string token; in >> token;) {
        if (token == "S") {
            transactions.emplace_back();
        } else if (token != "P" && token != "Sr" && !transactions.empty()) {
            if (token.back() == '~') {
                token.pop_back();
            }
            transactions.back().push_back(token);
        }
    }
    std::vector<BusAccess> accesses;
    int pointer = 0;
    const auto byteAt = [](const std::vector<std::string>& t, size_t i) {
        return i < t.size() ? std::stoi(t[i][0] == 'r' ? t[i].substr(1) : t[i], nullptr, 16) : -1;
    };
    for (const std::vector<std::string>& t : transactions) {
        if (t.size() < 2 || byteAt(t, 0) != slave) {
            continue;
        }
        const int command = byteAt(t, 1);
        if (command == 0x00 && t.size() >= 4) {
            const int reg = byteAt(t, 2) << 8 | byteAt(t, 3);
            if (reg != 0x5AA5) {  // the hardware-mode switch leaves the pointer alone
                pointer = reg;
            }
        } else if (command == 0x03 && t.size() >= 3) {
            BusAccess access{'w', pointer, {}, byteAt(t, 2)};
            for (size_t i = 3; i < t.size(); ++i) {
                access.bytes.push_back(static_cast<uint8_t>(byteAt(t, i)));
            }
            pointer += access.count;
            accesses.push_back(access);
        } else if ((command & 0x80) != 0) {
            const int n = (command & 0x1F) == 0 ? 32 : command & 0x1F;
            accesses.push_back({'r', pointer, {}, n});
            pointer += n;
        }
    }
    return accesses;
}

// Every register a write reached, with repeats.
inline std::vector<int> WrittenRegisters(uint8_t slave = kChipA) {
    std::vector<int> regs;
    for (const BusAccess& a : BusAccesses(slave)) {
        for (int i = 0; a.kind == 'w' && i < a.count; ++i) {
            regs.push_back(a.reg + i);
        }
    }
    return regs;
}

inline long Exchanges() {
    return pvsim_calls("FT_Write");
}

inline uint8_t ChipRegister(int reg, uint8_t slave = kChipA) {
    uint8_t value = 0;
    EXPECT_EQ(pvsim_chip_read(slave, reg, &value, 1), 1);
    return value;
}

inline void SetChipRegister(int reg, uint8_t value, uint8_t slave = kChipA) {
    EXPECT_EQ(pvsim_chip_write(slave, reg, &value, 1), 1);
}

// The default bench answering at once, time frozen, chip 0x2C open, records and error text
// empty; a folder of its own for files. Every test ends with no I2C violation on the bus.
class RegBench : public ::testing::Test {
protected:
    void SetUp() override {
        pvsim_reply_timing(0);
        pvsim_reset();
        pvsim_freeze_time(1);
        pvsim_seed(7);
        ClearErrorText();
        ASSERT_EQ(chip_.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        pvsim_clear_records();
        dir_ = std::filesystem::temp_directory_path() /
               ("regedit_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    void TearDown() override {
        chip_.Close();
        for (int i = 0; i < pvsim_violation_count(); ++i) {
            ADD_FAILURE() << "I2C violation: " << pvsim_violation(i);
        }
        std::filesystem::remove_all(dir_);
        ClearErrorText();
    }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // 512 bytes, byte a = (a * 7 + 3) & 0xFF, so every register gets a value of its own.
    static std::string PatternImage() {
        std::string image(512, '\0');
        for (int a = 0; a < 512; ++a) {
            image[static_cast<size_t>(a)] = static_cast<char>((a * 7 + 3) & 0xFF);
        }
        return image;
    }

    ChipDevice chip_;
    RecordingLog log_;
    std::vector<std::string> messages_;
    std::filesystem::path dir_;

    std::function<void(const std::string&)> Collect() {
        return [this](const std::string& text) { messages_.push_back(text); };
    }
};

}  // namespace regtest

#pragma once

// The scan page against the simulated chip, through the real adapter binding: simulated time
// stepped by hand, timers that fire when the test says so, settings in a map.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "link/error_text.h"
#include "link/link_clock.h"
#include "scan/chart_history.h"
#include "scan/scan_chart.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_page.h"
#include "scan/scan_page_rules.h"
#include "sim/pvsim.h"
#include "tests/scan/example_time.h"
#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"
#include "ui/log_route.h"
#include "ui/row_cell_colors.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kChipA = 0x2C;  // PV9142, ports 19 and 20 not scanned
constexpr uint8_t kChipB = 0x2E;  // PV9146

// The default bench without its simulated touches: a port is touched only when a test says so.
constexpr const char* kQuietBench =
    "[Adapter0]\ndescription = FT2232H MiniModule A\n"
    "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9142\nscan_enable = 0x07FFFF\ntouches = 0\n"
    "[Chip1]\nadapter = 0\naddress = 0x2E\nmodel = 9146\nscan_enable = 0x1FF3FF\ntouches = 0\n";

// A timer that only records; the test fires it.
class ManualTimer : public PageTimer {
public:
    ManualTimer(Qt::TimerType type, std::function<void()> tick)
        : type(type), tick_(std::move(tick)) {}
    void Start(int periodMs) override {
        active_ = true;
        period_ = periodMs;
    }
    void Stop() override { active_ = false; }
    bool IsActive() const override { return active_; }
    int PeriodMs() const override { return period_; }
    void Fire() { tick_(); }

    const Qt::TimerType type;

private:
    std::function<void()> tick_;
    bool active_ = false;
    int period_ = 0;
};

// The link's clock for the tests: 250 ms pass at every reading and sleeps take no time, so a
// 5 s time-out of the link runs out at once.
uint32_t g_nowMs = 0;
uint32_t FastTick() {
    return g_nowMs += 250;
}
void NoSleep(int) {}

// The page's own lines, and apart from them the chart markers' lines.
class RecordingLog : public LogRoute {
public:
    void AddLine(const std::string& text) override {
        (text.rfind("Marker at sample ", 0) == 0 ? markers : lines).push_back(text);
    }
    std::vector<std::string> lines;
    std::vector<std::string> markers;
};

constexpr const char* kFileName = "0307_142501.csv";

// One page per test on the default bench (simulated time frozen), in a fresh working folder.
class ScanPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDirectory_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("scan_page_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        // Replies at once: the tests step time themselves.
        pvsim_reply_timing(0);
        ASSERT_EQ(pvsim_configure(kQuietBench), 1);
        pvsim_freeze_time(1);
        pvsim_seed(11);
        ClearErrorText();
        LinkClock::SetTickSource(FastTick);
        LinkClock::SetSleep(NoSleep);
        ASSERT_EQ(chip_.Open(FAMILY_PV914X, kChipA), 1) << GetErrorText();
        pvsim_advance_ms(100);  // the chip has learnt its baselines
    }

    void TearDown() override {
        page_.reset();
        chip_.Close();
        fs::current_path(oldDirectory_);
        fs::remove_all(dir_);
        ClearErrorText();
        LinkClock::SetTickSource(nullptr);
        LinkClock::SetSleep(nullptr);
    }

    ScanSettings Settings() {
        return {[this](const std::string& key, int value) {
                    const auto found = store_.find(key);
                    return found == store_.end() ? value : found->second;
                },
                [this](const std::string& key, int value) { store_[key] = value; }};
    }

    PageTimerFactory Timers() {
        return [this](QObject*, Qt::TimerType type, std::function<void()> tick) {
            auto timer = std::make_unique<ManualTimer>(type, std::move(tick));
            timers_.push_back(timer.get());
            return timer;
        };
    }

    std::unique_ptr<ScanPage> MakePage(ChipDevice& chip) {
        auto page = std::make_unique<ScanPage>(
            chip, &log_, Settings(), [this](const std::string& text) { messages_.push_back(text); },
            nullptr, Timers());
        page->SetClock(ExampleTime);
        page->SetTickClock([this] { return tickMs_; });
        page->SetSaveFileChooser([this](QWidget*, const FileRequest& request) {
            saveRequests_.push_back(request);
            return saveAnswer_;
        });
        return page;
    }

    ScanPage& Page() {
        if (!page_) {
            page_ = MakePage(chip_);
            scanTimer_ = static_cast<ManualTimer*>(page_->scanTimer());
            logTimer_ = static_cast<ManualTimer*>(page_->logTimer());
        }
        return *page_;
    }
    ConfigListCtrl& List() { return *Page().list(); }
    std::string Cell(int row, int column) { return List().GetCellText(row, column).toStdString(); }

    // Scan ticks 20 ms apart, the chip's time going with them.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            pvsim_advance_ms(kScanPeriodMs);
            tickMs_ += kScanPeriodMs;
            scanTimer_->Fire();
        }
    }
    // A tick while the chip's time stands still, so it reads what SetScan left.
    void StillTick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            scanTimer_->Fire();
        }
    }

    static int Word(uint8_t slave, int reg) {
        uint8_t bytes[2] = {};
        EXPECT_EQ(pvsim_chip_read(slave, reg, bytes, 2), 1);
        return bytes[0] | bytes[1] << 8;
    }
    static void SetWord(int reg, int value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        ASSERT_EQ(pvsim_chip_write(kChipA, reg, bytes, 2), 1);
    }
    // Raw count and High Threshold of a port as the next read finds them (time stands still).
    static void SetScan(int port, int raw, int threshold) {
        SetWord(0x00 + 2 * port, raw);
        SetWord(0x2A + 2 * port, threshold);
    }

    std::string File(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path oldDirectory_;
    fs::path dir_;
    ChipDevice chip_;
    std::map<std::string, int> store_;
    std::vector<ManualTimer*> timers_;
    RecordingLog log_;
    std::vector<std::string> messages_;
    std::unique_ptr<ScanPage> page_;
    ManualTimer* scanTimer_ = nullptr;
    ManualTimer* logTimer_ = nullptr;
    // The page's steady clock, stepped with the scan ticks.
    int64_t tickMs_ = 0;
    QString saveAnswer_;
    std::vector<FileRequest> saveRequests_;
};

}  // namespace

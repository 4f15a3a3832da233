// Fault runs of the whole program in-process: ToolApp, its two chip windows and their pages
// over the real binding, on the simulated bench, with every fault the bench can inject during
// start-up and during each action (the Reg/Mem refresh, an edit, a dump save and load, an INI
// load, the start-up loading, a scan run with logging). Each run checks the texts shown and
// logged, in order; that no exchange waited past the 5,000 ms time-out (the link's clock is
// the fixture's); that no file of the bench folder was lost or cut; that the error text was
// handed out; and that the program goes on afterwards.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <optional>
#include <tuple>

#include "link/error_text.h"
#include "link/format_text.h"
#include "link/ftd2xx_binding.h"
#include "regedit/reg_grid.h"
#include "regedit/reg_mem_page.h"
#include "regedit/reg_page_wnd.h"
#include "regedit/startup_reg_loader.h"
#include "scan/scan_chart.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_page.h"
#include "shell/tool_app.h"
#include "tests/link/adapter_advice.h"
#include "tests/reliability/reliability_fixture.h"
#include "ui/tab_page_host.h"

namespace {

const std::string kNoDevice = "ERROR: No USB to SPI/I2C device(s) found\n";
const std::string kNotAccepted =
    "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n";
// After kNotAccepted when every device listed was opened: none is held by another program.
const std::string kNoAdapterFound = "No adapter found: is it plugged in?\n";
const std::string kBitMode = "ERROR: FT_SetBitMode() failed.\n";
const std::string kNoAck = "No ACK!\n";
const std::string kTimeout = "ReadExact() timeout!\n";
const std::string kModeSwitch =
    "SetAdr() failed !\nSwitch to h/w mode failed, check bus connection, I2C addr.\n";
// What follows a chip of the bench that stopped acknowledging: the other one still answers.
const std::string kOthersAnswer = "Answering on this bus: 0x2E";

std::string WriteFailed(int status, int written) {
    return FormatText("FT_Write() failed -- (%d), bytes-written %d\n", status, written);
}
std::string ReadRegsFailed(int reg, int count) {
    return FormatText("Failed to ReadRegs(0x%04X) for %d byte(s) length\n", reg, count);
}
std::string WriteRegsFailed(int reg, int count) {
    return FormatText("Failed to WriteRegs(0x%04X) for %d byte(s) length\n", reg, count);
}
std::string OpenFailed(int address) {
    return FormatText("Failed to open PV for I2C addr 0x%X\n\n", address);
}

void ExpectTexts(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 const char* what) {
    bool same = actual.size() == expected.size();
    for (size_t i = 0; same && i < actual.size(); ++i) {
        same = actual[i] == expected[i];
    }
    if (!same) {
        std::string shown = std::string(what) + "\n  seen:\n";
        for (const std::string& text : actual) {
            shown += "    [" + text + "]\n";
        }
        shown += "  expected:\n";
        for (const std::string& text : expected) {
            shown += "    [" + text + "]\n";
        }
        ADD_FAILURE() << shown;
    }
}

// --- faults ------------------------------------------------------------------------------------

// What happens to the i-th exchange (1: the first) made after a fault was set: nothing (it
// works), or the text that comes before the failing access's own Failed line.
using Outcome = std::optional<std::string> (*)(int exchange);

struct FaultCase {
    const char* name;
    int chip;  // 0: an adapter fault; else the slave address byte of the chip it is set on
    const char* fault;
    long value;
    Outcome outcome;
    bool gone = false;     // the adapter stays unusable once the fault is cleared
    bool lingers = false;  // what the fault did still reaches the exchanges after it is cleared
};

std::optional<std::string> Works(int) {
    return std::nullopt;
}

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

void Set(const FaultCase& f, long value) {
    const int known =
        f.chip == 0 ? pvsim_set_fault(f.fault, value) : pvsim_chip_fault(f.chip, f.fault, value);
    ASSERT_EQ(known, 1) << f.fault;
}

// Faults of an adapter in use. Those the bench only meets while a program looks for and opens
// an adapter (no device, the list or the open refused, latency and bit mode refused) change
// nothing for an adapter already open: the action works. A library lacking an entry point and
// a busy or unaccepted adapter describe what there is to find, not something that happens to
// an open adapter; they run at start-up only (FaultDuringStartup).
const FaultCase kActionFaults[] = {
    {"NoDevice", 0, "no_device", 1, Works},
    {"OpenRefused", 0, "open_status", 3, Works},
    {"LatencyRefused", 0, "latency_status", 4, Works},
    {"BitModeRefused", 0, "bitmode_fail", 1, Works},
    {"NoAckAtAddress", 0x2C, "nack_address", 1,
     [](int) -> std::optional<std::string> { return kNoAck; }},
    // Two bytes still acknowledged: the slave address and the request byte of the first
    // transaction; then nothing.
    {"NoAckAfterTwoBytes", 0x2C, "nack_after", 2,
     [](int) -> std::optional<std::string> { return kNoAck; }},
    {"RepliesNeverCome", 0, "no_reply", 1,
     [](int) -> std::optional<std::string> { return kTimeout; }},
    {"RepliesInPieces", 0, "reply_chunk", 3, Works},
    // The first exchange's replies come after it gave up, in front of the next write's, which is
    // the resync's: it drops them before its probe's echo, and the exchange works.
    {"RepliesLate", 0, "late_reply", 1,
     [](int i) -> std::optional<std::string> {
         return i == 1 ? std::optional<std::string>(kTimeout) : std::nullopt;
     },
     false, true},
    // A byte of no command in front of the next exchange's replies: it fails, the one after it
    // resyncs and works.
    {"StrayReply", 0, "stray_reply", 1,
     [](int i) -> std::optional<std::string> {
         return i == 1 ? std::optional<std::string>("ReadExact() failed: replies left over\n")
                       : std::nullopt;
     }},
    // A byte of no command behind the next exchange's replies: seen beside them, it fails.
    {"StrayReplyBehind", 0, "stray_reply_behind", 1,
     [](int i) -> std::optional<std::string> {
         return i == 1 ? std::optional<std::string>("ReadExact() failed: replies left over\n")
                       : std::nullopt;
     }},
    // Only the libftdi1 face reports a version, and only when it is bound.
    {"OtherLibftdi1Version", 0, "library_version", 104, Works},
    {"WriteFails", 0, "write_status", 4,
     [](int) -> std::optional<std::string> { return WriteFailed(4, 0); }},
    // Less than a USB packet: nothing of any exchange's stream goes, as a bulk transfer that
    // stops before its first packet ends.
    {"WriteShort", 0, "write_limit", 100,
     [](int) -> std::optional<std::string> { return WriteFailed(0, 0); }},
    // The next write still goes out, but the adapter is gone before its replies: its read ends
    // at the failing look at the queue, and every later exchange stops at the resync's write.
    {"UnpluggedAfterOneWrite", 0, "unplug_after", 1,
     [](int i) -> std::optional<std::string> {
         return i == 1 ? kTimeout + "FT_GetQueueStatus() failed -- (4)\n" : WriteFailed(4, 0);
     },
     true},
};

// The outcomes of a run's exchanges, in turn. Once the fault is cleared a gone adapter still
// fails, and late replies still arrive; everything else works.
class Exchanges {
public:
    explicit Exchanges(const FaultCase& fault) : fault_(fault) {}
    // The failure text of the next exchange (its cause, then failedLine), empty when it works.
    std::string Next(const std::string& failedLine) {
        std::optional<std::string> cause;
        if (!cleared_ || fault_.lingers) {
            cause = fault_.outcome(++count_);
        } else if (fault_.gone) {
            cause = WriteFailed(4, 0);
        }
        return cause ? *cause + failedLine : std::string();
    }
    void Clear() { cleared_ = true; }

private:
    const FaultCase& fault_;
    int count_ = 0;
    bool cleared_ = false;
};

// --- the program ------------------------------------------------------------------------------

enum class Action { Refresh, Edit, SaveDump, LoadDump, LoadIni, StartupLoading, ScanWithLogging };

const char* ActionName(Action action) {
    switch (action) {
        case Action::Refresh:
            return "Refresh";
        case Action::Edit:
            return "Edit";
        case Action::SaveDump:
            return "SaveDump";
        case Action::LoadDump:
            return "LoadDump";
        case Action::LoadIni:
            return "LoadIni";
        case Action::StartupLoading:
            return "StartupLoading";
        case Action::ScanWithLogging:
            return "ScanWithLogging";
    }
    return "";
}

// A dump image whose bytes differ from the power-up registers.
std::string Image(int offset) {
    std::string image(512, '\0');
    for (int i = 0; i < 512; ++i) {
        image[static_cast<size_t>(i)] = static_cast<char>((i * 7 + offset) & 0xFF);
    }
    return image;
}

constexpr std::time_t kScanClock = 1700000000;

class ProgramFixture : public ReliabilityFixture {
protected:
    void TearDown() override {
        tool_.reset();
        ReliabilityFixture::TearDown();
    }

    // PVTool.ini for both chips of the default bench, slot 0 loading a dump and one register
    // when its window opens.
    void WriteBenchIni() {
        startDump_ = WriteFile("start.pvreg", Image(3));
        iniPath_ = WriteFile(
            "PVTool.ini",
            "[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n[LoadReg0]\npvreg=" + startDump_ + "\n9A=1\n");
    }

    bool StartProgram() {
        tool_ = std::make_unique<ToolApp>(Collect());
        const bool running = tool_->InitInstance();
        Drain();
        return running;
    }

    std::unique_ptr<ToolApp> tool_;
    std::string startDump_;
    std::string iniPath_;
};

// --- start-up ---------------------------------------------------------------------------------

struct StartupCase {
    const char* name;
    std::function<void()> inject;
    std::vector<std::string> messages;
    bool slot0;  // which windows open
    bool slot1;
    // When the fault reaches slot 0's window as it is built: what its pages log (the Reg/Mem
    // page reads its first page), and what its start-up loading logs after the dump's
    // "Load regs from" line; empty: it works.
    std::vector<std::string> slot0Pages = {};
    std::vector<std::string> slot0Loading = {};
};

void PrintTo(const StartupCase& c, std::ostream* out) {
    *out << c.name;
}

class FaultDuringStartup : public ProgramFixture,
                           public ::testing::WithParamInterface<StartupCase> {
protected:
    void TearDown() override {
        tool_.reset();  // closes the chips while the binding they use is still there
        SetFtd2xxLibraryName(nullptr);
        SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
        ProgramFixture::TearDown();
    }
};

// The bench as described in a configuration text, the two chips of the default bench on it.
std::function<void()> Bench(const char* adapter) {
    return [adapter] {
        const std::string text = std::string(adapter) +
                                 "\n[Chip0]\nadapter=0\naddress=0x2C\nmodel=9142\n"
                                 "[Chip1]\nadapter=0\naddress=0x2E\nmodel=9146\n";
        ASSERT_EQ(pvsim_configure(text.c_str()), 1);
    };
}
std::function<void()> Adapter(const char* fault, long value) {
    return [=] { ASSERT_EQ(pvsim_set_fault(fault, value), 1); };
}
std::function<void()> Chip(int slave, const char* fault, long value) {
    return [=] { ASSERT_EQ(pvsim_chip_fault(slave, fault, value), 1); };
}

TEST_P(FaultDuringStartup, SaysWhyAndOpensWhatItCan) {
    const StartupCase& c = GetParam();
    WriteBenchIni();
    const auto files = Files();
    c.inject();
    const long writes = pvsim_calls("FT_Write");
    const bool running = StartProgram();
    ExpectTexts(messages_, c.messages, "messages");
    EXPECT_EQ(running, c.slot0 || c.slot1);
    EXPECT_EQ(WindowOfSlot(0) != nullptr, c.slot0);
    EXPECT_EQ(WindowOfSlot(1) != nullptr, c.slot1);
    if (MainWindow* window = WindowOfSlot(1)) {
        ExpectTexts(
            LogTexts(window),
            {"Found device 9146, I2C 0x2E", "Disable sleep mode OK", "Load regs from " + iniPath_},
            "slot 1's log");
    }
    if (MainWindow* window = WindowOfSlot(0)) {
        std::vector<std::string> expected = {"Found device 9142, I2C 0x2C",
                                             "Disable sleep mode OK"};
        expected.insert(expected.end(), c.slot0Pages.begin(), c.slot0Pages.end());
        expected.push_back("Load regs from " + iniPath_);
        expected.push_back("    Load regs from " + startDump_);
        if (c.slot0Loading.empty()) {
            expected.push_back("Load all reg OK from " + startDump_ + " \n");
            expected.push_back("Write reg:9a val:01 \n");
        } else {
            expected.insert(expected.end(), c.slot0Loading.begin(), c.slot0Loading.end());
        }
        ExpectTexts(LogTexts(window), expected, "slot 0's log");
    }
    // No exchange waited longer than the time-out; the error text went into the messages.
    EXPECT_LE(ClockMs(), 5001u * static_cast<uint32_t>(pvsim_calls("FT_Write") - writes) + 100u);
    EXPECT_EQ(ErrorTextSize(), 0u);
    ExpectFilesKept(files);
}

const std::string kBoth[] = {OpenFailed(0x2C), OpenFailed(0x2E)};
// What follows the link's text when the library listed nothing, or could not be bound.
const std::string kListsNothing =
    kNoDevice +
    advice::ListsNothing(advice::LoadedPathOf(reinterpret_cast<void*>(&pvsim_configure)));
const std::string kLacking =
    kNoDevice + advice::LacksAFunction(PV_SIM_NOSDC_PATH) + advice::kInstall;

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDuringStartup,
    ::testing::Values(
        StartupCase{"NoDevice",
                    Adapter("no_device", 1),
                    {kBoth[0] + kListsNothing, kBoth[1] + kListsNothing},
                    false,
                    false},
        StartupCase{"ListRefused",
                    Adapter("list_status", 4),
                    {kBoth[0] + kListsNothing, kBoth[1] + kListsNothing},
                    false,
                    false},
        // The vendor library without FT_SetDataCharacteristics: unloaded again, no message of
        // its own.
        StartupCase{"LibraryLacksAnEntryPoint",
                    [] {
                        SetAdapterLibraryChoice(AdapterLibraryChoice::Ftd2xxOnly);
                        SetFtd2xxLibraryName(PV_SIM_NOSDC_PATH);
                    },
                    {kBoth[0] + kLacking, kBoth[1] + kLacking},
                    false,
                    false},
        StartupCase{"AdapterBusy",
                    Bench("[Adapter0]\ndescription=FT2232H MiniModule A\nbusy=1"),
                    {kBoth[0] + kNotAccepted, kBoth[1] + kNotAccepted},
                    false,
                    false},
        StartupCase{"OpenRefused",
                    Adapter("open_status", 3),
                    {kBoth[0] + kNotAccepted, kBoth[1] + kNotAccepted},
                    false,
                    false},
        // A second channel and a serial cable: looked at and left alone.
        StartupCase{
            "NoAcceptedAdapter",
            Bench("[Adapter0]\ndescription=FT2232H MiniModule B\n"
                  "[Adapter1]\ndescription=USB Serial Converter A\ntype=8"),
            {kBoth[0] + kNotAccepted + kNoAdapterFound, kBoth[1] + kNotAccepted + kNoAdapterFound},
            false,
            false},
        StartupCase{"LatencyRefused",
                    Adapter("latency_status", 4),
                    {kBoth[0] + kBitMode, kBoth[1] + kBitMode},
                    false,
                    false},
        StartupCase{"BitModeRefused",
                    Adapter("bitmode_fail", 2),
                    {kBoth[0] + kBitMode, kBoth[1] + kBitMode},
                    false,
                    false},
        StartupCase{"WriteFails",
                    Adapter("write_status", 4),
                    {kBoth[0] + WriteFailed(4, 0), kBoth[1] + WriteFailed(4, 0)},
                    false,
                    false},
        // Cut inside the set-up stream of 12 bytes (at a byte no USB transfer stops at).
        StartupCase{"WriteShort",
                    [] {
                        ASSERT_EQ(pvsim_set_fault("write_limit", 8), 1);
                        ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
                    },
                    {kBoth[0] + WriteFailed(0, 8), kBoth[1] + WriteFailed(0, 8)},
                    false,
                    false},
        StartupCase{"NoAckAtAddress",
                    Chip(0x2C, "nack_address", 1),
                    {kBoth[0] + kNoAck + kModeSwitch + kOthersAnswer},
                    false,
                    true},
        // The mode switch's four bytes acknowledged, then the chip ID's read fails.
        StartupCase{"NoAckInTheChipIdRead",
                    Chip(0x2C, "nack_after", 4),
                    {kBoth[0] + kNoAck + ReadRegsFailed(0xFD, 1) + kOthersAnswer},
                    false,
                    true},
        // Mode switch and chip ID (4 + 7 + 7 bytes), then the sleep register's read fails.
        StartupCase{"NoAckInTheSleepStep",
                    Chip(0x2C, "nack_after", 18),
                    {kBoth[0] + kNoAck + ReadRegsFailed(0xA0, 1) + "Fail to disable sleep mode.\n" +
                     kOthersAnswer},
                    false,
                    true},
        // The mode switch waits out the time-out, and so does the resync of the clock change
        // after it, whose result is ignored: it adds no text.
        StartupCase{"RepliesNeverCome",
                    Adapter("no_reply", 1),
                    {kBoth[0] + kTimeout + kModeSwitch, kBoth[1] + kTimeout + kModeSwitch},
                    false,
                    false},
        StartupCase{"RepliesInPieces", Adapter("reply_chunk", 3), {}, true, true},
        // The open's 33 bytes acknowledged (mode switch 4, chip ID 7 + 7, sleep step 7 + 8),
        // then nothing: the window opens; its Reg/Mem page's first read fails, and so does its
        // start-up loading, in the dump's first block and at the register after it.
        StartupCase{"NoAckAfterTheOpen",
                    Chip(0x2C, "nack_after", 33),
                    {},
                    true,
                    true,
                    {"*** " + kNoAck + ReadRegsFailed(0x000, 126)},
                    {"*** Failed to Write reg from file. \n", "Write reg:9a val:01 \n",
                     "*** " + kNoAck + WriteRegsFailed(0x9A, 1)}},
        // The mode switch is the sixth write of the open: its replies come too late, and the
        // clock change's resync drops them before its probe's echo.
        StartupCase{"ModeSwitchRepliesLate",
                    Adapter("late_reply", 6),
                    {kBoth[0] + kTimeout + kModeSwitch},
                    false,
                    true},
        // Unplugged at the mode switch: slot 0 says why; the device has left the list, so slot 1
        // finds only the second channel.
        StartupCase{"UnpluggedDuringTheOpen",
                    Adapter("unplug_after", 5),
                    {kBoth[0] + WriteFailed(4, 0) + kModeSwitch + WriteFailed(4, 0),
                     kBoth[1] + kNotAccepted + kNoAdapterFound},
                    false,
                    false}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// --- actions ----------------------------------------------------------------------------------

class FaultDuringAction : public ProgramFixture,
                          public ::testing::WithParamInterface<std::tuple<FaultCase, Action>> {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        WriteBenchIni();
        ASSERT_TRUE(StartProgram());
        ASSERT_TRUE(messages_.empty()) << messages_.front();
        window_ = WindowOfSlot(0);
        ASSERT_NE(window_, nullptr);
    }

    // The healthy part of an action, before the fault.
    void Prepare(Action action) {
        TabBar()->setCurrentIndex(action == Action::ScanWithLogging ? 2 : 1);
        switch (action) {
            case Action::Edit:
                regMem()->pageTabs()->tabBar()->setCurrentIndex(1);  // Scan_CTRL
                break;
            case Action::SaveDump:
                savedDump_ = WriteFile("PV9142.pvreg", Image(11));  // an earlier save
                Answer(savedDump_);
                break;
            case Action::LoadDump:
                Answer(WriteFile("load.pvreg", Image(5)));
                break;
            case Action::LoadIni:
                Answer(WriteFile("regs.ini", "[LoadReg]\n9A=1\n85=5\n"));
                break;
            case Action::ScanWithLogging: {
                ScanPage* page = window_->scanPage();
                page->SetClock([] { return kScanClock; });
                csvName_ = CsvFileName(kScanClock);
                WriteFile(csvName_, "an earlier run\r\n");
                page->selectEnabledBox()->click();
                page->logToFileBox()->click();
                page->startButton()->click();
                break;
            }
            default:
                break;
        }
        Drain();
        messages_.clear();
    }

    QTabBar* TabBar() const { return window_->tabHost()->tabBar(); }
    RegMemPage* regMem() const { return window_->regMemPage(); }
    void Answer(const std::string& path) {
        regMem()->SetFileChooser(
            [path](QWidget*, const FileRequest&) { return QString::fromStdString(path); });
    }

    // Runs the action with the fault set; gives the messages and log lines it should bring.
    void Run(Action action, Exchanges& exchanges, const FaultCase& fault,
             std::vector<std::string>& messages, std::vector<std::string>& log) {
        const auto fail = [&](const std::string& text, std::vector<std::string>& into,
                              const std::string& mark = {}) {
            if (!text.empty()) {
                into.push_back(mark + text);
            }
            return !text.empty();
        };
        switch (action) {
            case Action::Refresh: {
                // Twice: an unplugged adapter still takes the first exchange. The same failure
                // again, with nothing logged between, is counted under the first.
                std::string last;
                int repeats = 0;
                for (int tick = 0; tick < 2; ++tick) {
                    regMem()->OnRefreshTimer();
                    const std::string text = exchanges.Next(ReadRegsFailed(0x000, 126));
                    if (text.empty()) {
                        continue;
                    }
                    if ("*** " + text != last) {
                        last = "*** " + text;
                        repeats = 0;
                        log.push_back(last);
                    } else if (++repeats == 1) {
                        log.push_back("(repeated 1 times)");
                    } else {
                        log.back() = "(repeated " + std::to_string(repeats) + " times)";
                    }
                }
                break;
            }
            case Action::Edit: {
                // The byte of register 0x85 on "Scan_CTRL": 5 typed, Enter.
                RegGrid* grid = regMem()->regPage(1)->grid();
                ASSERT_TRUE(grid->StartEdit(0, 6));
                grid->GetEditor()->setText("5");
                QTest::keyClick(grid->GetEditor(), Qt::Key_Return);
                Drain();
                log.push_back("0x85 <-- 0x05 by user");
                if (!fail(exchanges.Next(WriteRegsFailed(0x85, 1)), log, "*** ")) {
                    fail(exchanges.Next(ReadRegsFailed(0x85, 1)), log, "*** ");
                }
                break;
            }
            case Action::SaveDump:
                regMem()->saveAllRegs();
                if (!fail(exchanges.Next(ReadRegsFailed(0x000, 256)), messages) &&
                    !fail(exchanges.Next(ReadRegsFailed(0x100, 256)), messages)) {
                    log.push_back("Save all reg OK to " + savedDump_);
                    messages.push_back("Save all reg OK.");
                }
                break;
            case Action::LoadDump: {
                regMem()->loadAllRegs();
                bool failed = false;
                for (const auto& [start, count] :
                     {std::pair{0x000, 126}, {0x080, 128}, {0x100, 192}}) {
                    if (fail(exchanges.Next(WriteRegsFailed(start, count)), messages)) {
                        failed = true;
                        break;
                    }
                }
                if (!failed) {
                    log.push_back("Load all reg OK from " + (dir_ / "load.pvreg").string());
                    messages.push_back("Load all reg OK.");
                }
                break;
            }
            case Action::LoadIni: {
                regMem()->loadRegsFromIni();
                log.push_back("Start loading reg from " + (dir_ / "regs.ini").string() + ":");
                if (fail(exchanges.Next(WriteRegsFailed(0x9A, 1)), messages)) {
                    break;
                }
                log.push_back("    0x9A <-- 0x01\n");
                if (fail(exchanges.Next(WriteRegsFailed(0x85, 1)), messages)) {
                    break;
                }
                log.push_back("    0x85 <-- 0x05\n");
                messages.push_back("Load reg OK.");
                break;
            }
            case Action::StartupLoading: {
                // What the window ran when it opened, again under the fault.
                LoadStartupRegisters(tool_->ini(), 0, window_->chip(), window_);
                log.push_back("Load regs from " + iniPath_);
                log.push_back("    Load regs from " + startDump_);
                bool failed = false;
                for (const auto& [start, count] :
                     {std::pair{0x000, 126}, {0x080, 128}, {0x100, 192}}) {
                    if (!exchanges.Next(WriteRegsFailed(start, count)).empty()) {
                        log.push_back("*** Failed to Write reg from file. \n");
                        failed = true;
                        break;
                    }
                }
                if (!failed) {
                    log.push_back("Load all reg OK from " + startDump_ + " \n");
                }
                log.push_back("Write reg:9a val:01 \n");
                fail(exchanges.Next(WriteRegsFailed(0x9A, 1)), log, "*** ");
                break;
            }
            case Action::ScanWithLogging: {
                ScanPage* page = window_->scanPage();
                const int samples = page->chart()->SampleCount();
                bool failing = false;
                int goodTicks = 0;
                for (int tick = 0; tick < 4; ++tick) {
                    if (tick == 3) {
                        Set(fault, 0);
                        exchanges.Clear();
                    }
                    page->OnScanTick();
                    page->OnLogTick();
                    EXPECT_EQ(ErrorTextSize(), 0u) << "tick " << tick;
                    // Raw counts, thresholds (only after the raw counts), button status.
                    std::string text = exchanges.Next(ReadRegsFailed(0x00, 42));
                    if (text.empty()) {
                        text = exchanges.Next(ReadRegsFailed(0x2A, 42));
                    }
                    text += exchanges.Next(ReadRegsFailed(0xA1, 3));
                    if (!text.empty() && !failing) {
                        log.push_back("*** " + text);
                    } else if (text.empty() && failing) {
                        log.push_back("Scan reading again");
                    }
                    failing = !text.empty();
                    goodTicks += failing ? 0 : 1;
                }
                // Every tick went on the chart; the file has a line, whole, for each log tick
                // after a good scan tick, none repeating the values of an older one.
                EXPECT_EQ(page->chart()->SampleCount(), samples + 4);
                const std::string csv = ReadFile(dir_ / csvName_);
                EXPECT_EQ(csv.rfind("an earlier run\r\n  Time , ,  Btn Status , ", 0), 0u);
                size_t lines = 0;
                for (size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) {
                    ++lines;
                }
                EXPECT_EQ(lines, 1u + 1u + static_cast<size_t>(goodTicks));
                EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
                break;
            }
        }
    }

    MainWindow* window_ = nullptr;
    std::string savedDump_;
    std::string csvName_;
};

TEST_P(FaultDuringAction, ReportsAndGoesOn) {
    const auto& [fault, action] = GetParam();
    Prepare(action);
    const auto files = Files();
    const size_t logBefore = LogCount(window_);
    const long writes = pvsim_calls("FT_Write");
    const uint32_t clockBefore = ClockMs();

    Set(fault, fault.value);
    Exchanges exchanges(fault);
    std::vector<std::string> expectedMessages;
    std::vector<std::string> expectedLog;
    Run(action, exchanges, fault, expectedMessages, expectedLog);
    Set(fault, 0);

    ExpectTexts(messages_, expectedMessages, "messages");
    ExpectTexts(LogTexts(window_, logBefore), expectedLog, "log");
    EXPECT_LE(ClockMs() - clockBefore,
              5001u * static_cast<uint32_t>(pvsim_calls("FT_Write") - writes) + 100u);
    EXPECT_EQ(ErrorTextSize(), 0u);
    // A save that worked replaced its file as the user asked; nothing else changed but by
    // appending.
    ExpectFilesKept(files, messages_.empty() || messages_.back() != "Save all reg OK."
                               ? std::string()
                               : savedDump_);

    // The program goes on: its chip answers again once what the fault left behind has been read
    // away; an unplugged adapter fails at once.
    exchanges.Clear();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string expected = exchanges.Next(ReadRegsFailed(0xFD, 2));
        uint8_t id[2] = {};
        const uint32_t clock = ClockMs();
        const int read = window_->chip().ReadRegisters(0xFD, id, 2);
        const std::string reason = window_->chip().GetErrorText();
        EXPECT_LE(ClockMs() - clock, 5001u * 2);
        if (expected.empty()) {
            EXPECT_EQ(read, 1) << reason;
            EXPECT_EQ(id[0], 0x91);
            EXPECT_EQ(id[1], 0x42);
            break;
        }
        EXPECT_EQ(read, 0);
        EXPECT_EQ(reason, expected);
        if (fault.gone) {
            break;
        }
    }

    // Whatever the fault left behind, one "Reconnect" (once a pulled adapter is back) opens
    // adapter and chip again, and the chip answers.
    if (fault.gone) {
        ASSERT_EQ(pvsim_replug(0), 1);
    }
    const size_t logBeforeReconnect = LogCount(window_);
    window_->Reconnect();
    EXPECT_EQ(LogTexts(window_, logBeforeReconnect),
              (std::vector<std::string>{"Found device 9142, I2C 0x2C", "Disable sleep mode OK"}));
    uint8_t id[2] = {};
    EXPECT_EQ(window_->chip().ReadRegisters(0xFD, id, 2), 1) << window_->chip().GetErrorText();
    EXPECT_EQ(id[0], 0x91);
    EXPECT_EQ(ErrorTextSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultDuringAction,
    ::testing::Combine(::testing::ValuesIn(kActionFaults),
                       ::testing::Values(Action::Refresh, Action::Edit, Action::SaveDump,
                                         Action::LoadDump, Action::LoadIni, Action::StartupLoading,
                                         Action::ScanWithLogging)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, Action>>& info) {
        return std::string(std::get<0>(info.param).name) + "During" +
               ActionName(std::get<1>(info.param));
    });

}  // namespace

// Bad files handed to the whole program in-process: dump files of every length, INI files with
// odd lines, line ends, NUL bytes and a byte-order mark, files that vanish or turn into
// something else between the dialog and the read, and a CSV log that cannot be created or
// fills its disk. Each gives the program's own message, writes nothing to the chip from a bad
// image, and leaves the program running.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <csignal>
#include <random>

#include "link/error_text.h"
#include "regedit/reg_mem_page.h"
#include "regedit/startup_reg_loader.h"
#include "scan/scan_chart.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_page.h"
#include "shell/tool_app.h"
#include "tests/files/full_disk.h"
#include "tests/reliability/reliability_fixture.h"
#include "ui/tab_page_host.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string RandomBytes(std::mt19937& random, size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

class BadFiles : public ReliabilityFixture {
protected:
    void SetUp() override {
        ReliabilityFixture::SetUp();
        WriteFile("PVTool.ini", "[Common]\ni2c_adr0=0x2C\n");
        tool_ = std::make_unique<ToolApp>(Collect());
        ASSERT_TRUE(tool_->InitInstance());
        Drain();
        window_ = WindowOfSlot(0);
        ASSERT_NE(window_, nullptr);
        messages_.clear();
    }
    void TearDown() override {
        tool_.reset();
        ReliabilityFixture::TearDown();
    }

    RegMemPage* regMem() const { return window_->regMemPage(); }
    // The file dialog's answer: the path, after `meanwhile` has happened to it.
    void Answer(const std::string& path, std::function<void()> meanwhile = {}) {
        regMem()->SetFileChooser([path, meanwhile](QWidget*, const FileRequest&) {
            if (meanwhile) {
                meanwhile();
            }
            return QString::fromStdString(path);
        });
    }
    std::vector<std::string> NewLog(size_t from) const { return LogTexts(window_, from); }
    static std::vector<uint8_t> Registers() {
        std::vector<uint8_t> registers(512);
        pvsim_chip_read(0x2C, 0, registers.data(), 512);
        return registers;
    }

    std::unique_ptr<ToolApp> tool_;
    MainWindow* window_ = nullptr;
};

// Every length from 0 to 1,024 bytes of random contents: only 512 is an image, and nothing of
// any other reaches the chip, through "Load all reg..." or the start-up loading's "pvreg".
TEST_F(BadFiles, DumpOfEveryLengthLoadsOnlyAt512Bytes) {
    std::mt19937 random(12);
    for (size_t length = 0; length <= 1024; ++length) {
        const std::string path = WriteFile("any.pvreg", RandomBytes(random, length));
        Answer(path);
        messages_.clear();
        const size_t logBefore = LogCount(window_);
        const long writes = pvsim_calls("FT_Write");
        regMem()->loadAllRegs();
        LoadRegisterFile(path, window_->chip(), window_);
        const long exchanges = pvsim_calls("FT_Write") - writes;
        ASSERT_EQ(messages_.size(), 1u) << length;
        const std::vector<std::string> log = NewLog(logBefore);
        if (length != 512) {
            ASSERT_EQ(messages_[0], "Invalid file length.") << length;
            // Each load logs why after what it says.
            const std::string why =
                "*** " + path + ": is " + std::to_string(length) + " bytes, not 512";
            ASSERT_EQ(log, (std::vector<std::string>{why, "    Load regs from " + path,
                                                     "*** Invalid file length.\n", why}))
                << length;
            ASSERT_EQ(exchanges, 0) << length;
        } else {
            EXPECT_EQ(messages_[0], "Load all reg OK.");
            EXPECT_EQ(log, (std::vector<std::string>{"Load all reg OK from " + path,
                                                     "    Load regs from " + path,
                                                     "Load all reg OK from " + path + " \n"}));
            EXPECT_EQ(exchanges, 6);  // three blocks, twice
            EXPECT_EQ(Registers()[0xBA], 0);
        }
        ASSERT_EQ(ErrorTextSize(), 0u);
    }
}

// What a load meets when the file it was given is no longer the file the dialog showed.
struct SwapCase {
    const char* what;
    std::function<void(const std::string& path)> meanwhile;
    bool asRoot;      // meaningful when the test runs as root (which reads any file)
    const char* why;  // the reason logged
};

const SwapCase kSwaps[] = {
    {"removed", [](const std::string& path) { fs::remove(path); }, true,
     "No such file or directory"},
    {"a folder in its place",
     [](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
     },
     true, "is a folder"},
    // Opened as a file, a FIFO would wait for a writer that never comes.
    {"a FIFO in its place",
     [](const std::string& path) {
         fs::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
     },
     true, "is a FIFO"},
    {"no longer readable", [](const std::string& path) { fs::permissions(path, fs::perms::none); },
     false, "Permission denied"},
};

TEST_F(BadFiles, DumpGoneOrChangedBeforeTheReadIsNotOpened) {
    for (const SwapCase& swap : kSwaps) {
        if (!swap.asRoot && ::geteuid() == 0) {
            continue;
        }
        fs::remove_all(dir_ / "load.pvreg");
        const std::string path = WriteFile("load.pvreg", std::string(512, '\x5A'));
        Answer(path, [&] { swap.meanwhile(path); });
        messages_.clear();
        const size_t logBefore = LogCount(window_);
        const long writes = pvsim_calls("FT_Write");
        regMem()->loadAllRegs();
        EXPECT_EQ(messages_, std::vector<std::string>{"Open file failed"}) << swap.what;
        // The start-up loading meets the same file named by "pvreg".
        LoadRegisterFile(path, window_->chip(), window_);
        const std::string why = "*** " + path + ": " + swap.why;
        EXPECT_EQ(NewLog(logBefore),
                  (std::vector<std::string>{why, "    Load regs from " + path,
                                            "*** Failed to open " + path + "!\n", why}))
            << swap.what;
        EXPECT_EQ(pvsim_calls("FT_Write"), writes) << swap.what;
    }
}

TEST_F(BadFiles, IniGoneOrChangedBeforeTheReadHasNoSection) {
    for (const SwapCase& swap : kSwaps) {
        if (!swap.asRoot && ::geteuid() == 0) {
            continue;
        }
        fs::remove_all(dir_ / "regs.ini");
        const std::string path = WriteFile("regs.ini", "[LoadReg]\n9A=1\n");
        Answer(path, [&] { swap.meanwhile(path); });
        messages_.clear();
        const long writes = pvsim_calls("FT_Write");
        regMem()->loadRegsFromIni();
        // The reader takes a file it cannot read for an empty one.
        EXPECT_EQ(messages_, std::vector<std::string>{"[LoadReg] is not found in INI."})
            << swap.what;
        EXPECT_EQ(pvsim_calls("FT_Write"), writes) << swap.what;
    }
}

TEST_F(BadFiles, SaveWhereTheFileCannotBeMadeLeavesTheChipAndOtherFilesAlone) {
    const std::string kept = WriteFile("other.pvreg", std::string(512, '\x11'));
    // The folder chosen is gone by the time the file is made; then a folder stands where the
    // file would go.
    Answer((dir_ / "gone" / "PV9142.pvreg").string(), [this] { fs::remove_all(dir_ / "gone"); });
    regMem()->saveAllRegs();
    fs::create_directory(dir_ / "PV9142.pvreg");
    Answer((dir_ / "PV9142.pvreg").string());
    regMem()->saveAllRegs();
    EXPECT_EQ(messages_, (std::vector<std::string>{"Create file failed", "Create file failed"}));
    EXPECT_EQ(ReadFile(kept), std::string(512, '\x11'));
    EXPECT_TRUE(fs::is_directory(dir_ / "PV9142.pvreg"));
}

// [LoadReg] files as editors and accidents leave them: the values are written as the lines
// say, or the load stops with the program's message.
struct SectionCase {
    const char* what;
    std::string text;
    std::string message;
    std::vector<std::pair<int, int>> written;  // register, value, in order
};

TEST_F(BadFiles, LoadRegFilesWithOddLinesWriteWhatTheySay) {
    const std::string longValue(70000, '1');
    const std::string longKey(70000, 'A');
    const SectionCase cases[] = {
        {"CR alone", "[LoadReg]\r9A=1\r85=5\r", "Load reg OK.", {{0x9A, 1}, {0x85, 5}}},
        {"mixed line ends", "[LoadReg]\r\n9A=2\n85=6\r", "Load reg OK.", {{0x9A, 2}, {0x85, 6}}},
        {"byte-order mark", "\xEF\xBB\xBF[LoadReg]\r\n9A=3\r\n", "Load reg OK.", {{0x9A, 3}}},
        // A NUL ends a value's number; a key with one in it is no key.
        {"NUL bytes",
         "[LoadReg]\n9A=4\0junk\n8\0"
         "5=7\n"s,
         "Load reg OK.",
         {{0x9A, 4}}},
        // The value's first 64 characters are read: all ones are too large for a byte.
        {"overlong value",
         "[LoadReg]\n9A=5\n85=" + longValue + "\n",
         "Bad value for register 85 in [LoadReg] of INI file.",
         {{0x9A, 5}}},
        {"overlong key",
         "[LoadReg]\n" + longKey + "=1\n",
         "Bad register \"" + longKey + "\" in [LoadReg] of INI file.",
         {}},
        {"binary junk",
         "[LoadReg]\n\x01\x02\xFF\x80=\x7F\n9A=1\n",
         "Bad register \"\x01\x02\xFF\x80\" in [LoadReg] of INI file.",
         {}},
    };
    for (const SectionCase& c : cases) {
        const std::string path = WriteFile("regs.ini", c.text);
        Answer(path);
        messages_.clear();
        pvsim_clear_records();
        regMem()->loadRegsFromIni();
        EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << c.what;
        // What the chip saw: one write transaction per value (the pair area is not used here).
        size_t writes = 0;
        const std::string bus = pvsim_bus_log();
        for (size_t at = 0; (at = bus.find("S 2C 03 01 ", at)) != std::string::npos; ++at) {
            ++writes;
        }
        EXPECT_EQ(writes, c.written.size()) << c.what;
        for (const auto& [reg, value] : c.written) {
            uint8_t now = 0;
            pvsim_chip_read(0x2C, reg, &now, 1);
            EXPECT_EQ(now, value) << c.what << " " << std::hex << reg;
        }
    }
}

// Random lines: whatever they hold, one message, and never a write after the line it names.
TEST_F(BadFiles, LoadRegFilesOfRandomLinesStopWithAMessage) {
    std::mt19937 random(7);
    for (int file = 0; file < 50; ++file) {
        std::string text = "[LoadReg]\n";
        for (int line = 0; line < 8; ++line) {
            text += RandomBytes(random, random() % 24) + (random() % 2 ? "\n" : "=1\r\n");
        }
        Answer(WriteFile("regs.ini", text));
        messages_.clear();
        regMem()->loadRegsFromIni();
        ASSERT_EQ(messages_.size(), 1u);
        const std::string& m = messages_[0];
        EXPECT_TRUE(m == "Load reg OK." || m.rfind("Bad register \"", 0) == 0 ||
                    m.rfind("Bad value for register ", 0) == 0)
            << m;
        EXPECT_EQ(ErrorTextSize(), 0u);
    }
}

// PVTool.ini as editors and accidents leave it, at start-up.
struct StartupIniCase {
    const char* what;
    std::string text;
    std::vector<std::string> messages;  // "{ini}" stands for the file's full path
    bool opens;
};

class BadStartupIni : public ReliabilityFixture,
                      public ::testing::WithParamInterface<StartupIniCase> {};

TEST_P(BadStartupIni, StartsOrSaysWhy) {
    const StartupIniCase& c = GetParam();
    const std::string ini = (dir_ / "PVTool.ini").string();
    if (c.text == "{folder}") {
        fs::create_directory(ini);
    } else {
        WriteFile("PVTool.ini", c.text);
    }
    const auto files = Files();
    {
        ToolApp tool(Collect());
        EXPECT_EQ(tool.InitInstance(), c.opens);
        Drain();
        EXPECT_EQ(WindowOfSlot(0) != nullptr, c.opens);
    }
    std::vector<std::string> expected;
    for (std::string text : c.messages) {
        if (const size_t at = text.find("{ini}"); at != std::string::npos) {
            text.replace(at, 5, ini);
        }
        expected.push_back(text);
    }
    EXPECT_EQ(messages_, expected);
    EXPECT_EQ(ErrorTextSize(), 0u);
    ExpectFilesKept(files);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadStartupIni,
    ::testing::Values(
        StartupIniCase{"CrAlone", "[Common]\ri2c_adr0=2C\r", {}, true},
        StartupIniCase{"ByteOrderMark", "\xEF\xBB\xBF[Common]\r\ni2c_adr0=2C\r\n", {}, true},
        StartupIniCase{"NulAfterTheValue", "[Common]\ni2c_adr0=2C\0 x\n"s, {}, true},
        // The first 64 characters are zeros: address 0, the general-call address, refused with
        // the text as far as it is read.
        StartupIniCase{"OverlongValue",
                       "[Common]\ni2c_adr0=" + std::string(70000, '0') + "2C\n",
                       {"i2c_adr0=" + std::string(64, '0') +
                        "... in INI is the general-call address 0x00, no chip's."},
                       false},
        StartupIniCase{"OverlongLinesAround",
                       std::string(100000, ';') + "\n[Common]\ni2c_adr0=2C\n" +
                           std::string(100000, 'x') + "\n",
                       {},
                       true},
        StartupIniCase{"NoCommonSection",
                       "\x01\x02garbage\n[Other]\ni2c_adr0=2C\n",
                       {"No i2c_adr0 or i2c_adr1 found in INI."},
                       false},
        StartupIniCase{"Empty", "", {"No i2c_adr0 or i2c_adr1 found in INI."}, false},
        StartupIniCase{"AFolder", "{folder}", {"{ini} not found."}, false},
        // The start-up loading of random lines: the window opens whatever they are.
        StartupIniCase{"RandomLoadRegLines",
                       "[Common]\ni2c_adr0=2C\n[LoadReg0]\n\x7F=\x01\n9A=\xFF\n=\n\n\x80\x81\n"
                       "pvreg=\x01\x02\n1FF=FFFFFFFF\n",
                       {},
                       true}),
    [](const ::testing::TestParamInfo<StartupIniCase>& info) {
        return std::string(info.param.what);
    });

// --- the CSV log ------------------------------------------------------------------------------

class CsvTarget : public BadFiles {
protected:
    ScanPage* page() const { return window_->scanPage(); }
    void StartLogging(std::time_t when) {
        window_->tabHost()->tabBar()->setCurrentIndex(2);
        page()->SetClock([when] { return when; });
        page()->selectEnabledBox()->click();
        page()->logToFileBox()->click();
    }
};

// A disk that is full: every write and flush fails. Said once per run, and the scan goes on.
TEST_F(CsvTarget, FullDiskIsReportedOnceAndTheScanGoesOn) {
    constexpr std::time_t kWhen = 1700000000;
    StartLogging(kWhen);
    ASSERT_TRUE(page()->logToFileBox()->isChecked());
    const FullDisk full;
    const size_t logBefore = LogCount(window_);
    page()->startButton()->click();
    const int samples = page()->chart()->SampleCount();
    for (int tick = 0; tick < 5; ++tick) {
        page()->OnScanTick();
        page()->OnLogTick();
    }
    EXPECT_EQ(page()->chart()->SampleCount(), samples + 5);
    const std::string failed = "*** Failed to write " + CsvFileName(kWhen) + ": File too large";
    EXPECT_EQ(NewLog(logBefore), (std::vector<std::string>{"Marker at sample 0: Start", failed}));
    // The next run says it again.
    page()->startButton()->click();
    page()->startButton()->click();
    page()->OnLogTick();
    EXPECT_EQ(NewLog(logBefore), (std::vector<std::string>{"Marker at sample 0: Start", failed,
                                                           "Marker at sample 0: Start", failed}));
    EXPECT_TRUE(messages_.empty());
}

// A disk that fills up in the middle of a line and then has room again (a file size limit
// stands in for the disk): the cut line stays cut, and every line after it is whole.
TEST_F(CsvTarget, DiskFillingMidLineLeavesTheNextLinesWhole) {
    constexpr std::time_t kWhen = 1700000200;
    StartLogging(kWhen);
    page()->startButton()->click();
    const auto tick = [this] {
        page()->OnScanTick();
        page()->OnLogTick();
    };
    tick();
    tick();
    const std::string path = (dir_ / CsvFileName(kWhen)).string();
    const auto size = static_cast<rlim_t>(fs::file_size(path));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Past the limit a write fails with EFBIG rather than ending the process.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = size + 40;  // part of the next line fits
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    tick();
    tick();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldSignal);
    tick();
    tick();

    const std::string csv = ReadFile(path);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(csv.substr(at, end - at));
    }
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    const auto fields = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',');
    };
    // Header, two lines, the cut one's 40 bytes, two lines after the room came back.
    ASSERT_EQ(lines.size(), 6u) << csv;
    for (size_t i : {1u, 2u, 4u, 5u}) {
        EXPECT_EQ(fields(lines[i]), fields(lines[0])) << i << ": " << lines[i];
    }
    EXPECT_EQ(lines[3].size(), 40u);
    EXPECT_EQ(
        LogTexts(window_, LogCount(window_) - 1),
        std::vector<std::string>{"*** Failed to write " + CsvFileName(kWhen) + ": File too large"});
}

// A file that cannot be created: "Log to File" says so and is unticked again; the name stays.
TEST_F(CsvTarget, FileThatCannotBeCreatedUnticksLogToFile) {
    constexpr std::time_t kWhen = 1700000100;
    if (::geteuid() != 0) {
        // A read-only folder (root writes into any folder, so this part needs another user).
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    } else {
        fs::create_directory(dir_ / CsvFileName(kWhen));  // a folder where the file would go
    }
    StartLogging(kWhen);
    if (::geteuid() != 0) {
        fs::permissions(dir_, fs::perms::owner_all);
    }
    EXPECT_EQ(messages_, std::vector<std::string>{"Failed to create " + CsvFileName(kWhen)});
    EXPECT_FALSE(page()->logToFileBox()->isChecked());
    EXPECT_EQ(page()->fileNameField()->text().toStdString(), CsvFileName(kWhen));
    // Scanning still runs, without a file.
    page()->startButton()->click();
    const int samples = page()->chart()->SampleCount();
    page()->OnScanTick();
    EXPECT_EQ(page()->chart()->SampleCount(), samples + 1);
}

}  // namespace

// The real PVTool binary under faults of the simulated bench (PVSIM_CONFIG), offscreen, driven
// through its widgets by the preloaded driver (pvtool_driver.cpp), which also reads its message
// boxes and its "Msg" page: start-up faults, and a scan run with logging during which a chip
// stops answering. The in-process fault runs cover the rest of the matrix; these show the
// binary itself says the same and neither crashes nor hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/link/adapter_advice.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunMs = 30000;  // a bound, never waited out on a good run

// The default bench as a configuration text, so that a run can add its faults.
const std::string kBench =
    "[Adapter0]\ndescription=FT2232H MiniModule A\ntype=6\nserial=PV01A1B2A\n"
    "[Adapter1]\ndescription=FT2232H MiniModule B\ntype=6\nserial=PV01A1B2B\n"
    "[Chip0]\nadapter=0\naddress=0x2C\nmodel=9142\n"
    "[Chip1]\nadapter=0\naddress=0x2E\nmodel=9146\n";

const std::string kNoDevice = "ERROR: No USB to SPI/I2C device(s) found\\n";
// The advice after it, with its line ends as the driver writes them.
std::string Escaped(std::string text) {
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
        text.replace(at, 1, "\\n");
    }
    return text;
}
const std::string kListsNothing =
    kNoDevice + Escaped(advice::ListsNothing(std::string(PVSIM_LIBRARY_DIR) + "/libftd2xx.so"));
const std::string kLacking =
    kNoDevice + Escaped(advice::LacksAFunction("libftd2xx.so") + advice::kInstall);
const std::string kModeSwitch =
    "SetAdr() failed !\\nSwitch to h/w mode failed, check bus connection, I2C addr.\\n";

class RealBinary : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pvtool_real_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bench");
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kRunMs);
        }
        fs::remove_all(dir_);
    }

    void WriteIni(const std::string& text) { std::ofstream(dir_ / "bench" / "PVTool.ini") << text; }
    std::string IniPath() const { return (dir_ / "bench" / "PVTool.ini").string(); }

    // Runs the program to its end with the bench and the driver's steps.
    void Run(const std::string& bench, const std::string& steps,
             const QString& libraryPath = PVSIM_LIBRARY_DIR, bool vendorOnly = false,
             const QStringList& args = {}) {
        std::ofstream(dir_ / "bench.ini") << bench;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LD_LIBRARY_PATH", libraryPath);
        env.insert("LD_PRELOAD", PVTOOL_DRIVER);
        env.insert("PVDRIVE_STEPS", QString::fromStdString(steps));
        env.insert("PVDRIVE_OUT", QString::fromStdString((dir_ / "driver.txt").string()));
        if (!clockScale_.isEmpty()) {
            env.insert("PVDRIVE_CLOCK_SCALE", clockScale_);
        }
        env.insert("PVSIM_CONFIG", QString::fromStdString((dir_ / "bench.ini").string()));
        env.insert("PVSIM_TRACE", QString::fromStdString((dir_ / "trace.txt").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "runtime").string()));
        env.insert("HOME", QString::fromStdString(dir_.string()));
        // The driver is preloaded ahead of the sanitizer's runtime, which the runtime then
        // finds not first in the list; it works all the same.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        if (vendorOnly) {
            env.insert("PVTOOL_ADAPTER_LIBRARY", "ftd2xx");
        } else {
            env.remove("PVTOOL_ADAPTER_LIBRARY");
        }
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(QString::fromStdString((dir_ / "bench").string()));
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(PVTOOL_BINARY, args);
        ASSERT_TRUE(process_.waitForStarted(kRunMs));
        ASSERT_TRUE(process_.waitForFinished(kRunMs)) << "still running";
        std::ifstream driver(dir_ / "driver.txt");
        std::string first;
        std::getline(driver, first);
        ASSERT_EQ(first, "driver: started");
        ASSERT_EQ(process_.exitStatus(), QProcess::NormalExit);
    }

    // What the driver saw: messages, log lines and errors; its own "done" and "driver" lines
    // left out.
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        std::ifstream in(dir_ / "driver.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("done: ", 0) != 0 && line.rfind("driver: ", 0) != 0) {
                seen.push_back(line);
            }
        }
        return seen;
    }

    std::string Trace() const {
        std::ifstream in(dir_ / "trace.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    QProcess process_;
    QString clockScale_;  // the driver's PVDRIVE_CLOCK_SCALE, empty: the real clock
};

// --version and --help need no display: no DISPLAY, no WAYLAND_DISPLAY, no platform chosen.
TEST_F(RealBinary, VersionAndHelpNeedNoDisplay) {
    for (const char* flag : {"--version", "--help"}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.start(PVTOOL_BINARY, {flag});
        ASSERT_TRUE(process.waitForFinished(kRunMs)) << flag;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << flag;
        EXPECT_EQ(process.exitCode(), 0) << flag;
        const std::string out = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(out.rfind(std::string(flag) == "--version" ? "PVTool " : "Usage: PVTool ", 0), 0u)
            << out;
        EXPECT_EQ(process.readAllStandardError().toStdString(), "") << flag;
    }
}

// Two logs the SNR page wrote (with ports 0 and 2), each of one run.
const char* const kLogHeader =
    "  Time , ,  Btn Status ,   port 0,   port 2,  ,   SNR  ,   port 0,   port 2,  ,   Real Raw "
    "Counts  ,   port 0,   port 2,  ,   BaseLine  ,   port 0,   port 2, ,,\r\n";
const char* const kLogLine =
    "14:25:01, ,,     On,    Off,, ,   12,   -3,, , 1500, 1498,, , 1488, 1501,,,\r\n";

// The review needs neither an adapter library nor PVTool.ini: two logs open compared.
TEST_F(RealBinary, ReviewComparesTwoLogsWithoutAnAdapter) {
    for (const char* name : {"a.csv", "b.csv"}) {
        std::ofstream log(dir_ / "bench" / name, std::ios::binary);
        log << kLogHeader;
        for (int i = 0; i < 20; ++i) {
            log << kLogLine;
        }
    }
    Run("", "reviews 1;title review;close", QString::fromStdString((dir_ / "none").string()), false,
        {"--review", "a.csv", "b.csv"});
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(Seen(), std::vector<std::string>{"title review: Review - a.csv and b.csv"});
    EXPECT_EQ(Trace(), "") << "no adapter library loaded";
}

TEST_F(RealBinary, ReviewRefusesAFileThatIsNoLogWithTheReason) {
    std::ofstream(dir_ / "chart.png", std::ios::binary)
        << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    for (const QStringList& args :
         {QStringList{"--review", "chart.png"}, QStringList{"--review"}}) {
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.start(PVTOOL_BINARY, args);
        ASSERT_TRUE(process.waitForFinished(kRunMs));
        const std::string err = process.readAllStandardError().toStdString();
        if (args.size() == 2) {
            EXPECT_EQ(process.exitCode(), 1);
            EXPECT_EQ(err, "PVTool: chart.png: Not a log: binary data\n");
        } else {
            EXPECT_EQ(process.exitCode(), 2);
            EXPECT_EQ(err.rfind("PVTool: --review needs a log file, or two\n", 0), 0u) << err;
        }
    }
}

TEST_F(RealBinary, NoDeviceSaysSoForEachChipAndEnds) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    Run("", "");  // a bench without a device
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "message: Failed to open PV for I2C addr 0x2C\\n\\n" + kListsNothing,
                          "message: Failed to open PV for I2C addr 0x2E\\n\\n" + kListsNothing,
                      }));
    EXPECT_EQ(process_.exitCode(), 1);
}

TEST_F(RealBinary, LibraryLackingAnEntryPointFindsNoDevice) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    Run(kBench, "", PVSIM_NOSDC_DIR, true);
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "message: Failed to open PV for I2C addr 0x2C\\n\\n" + kLacking,
                      }));
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_EQ(Trace(), "");  // unloaded before any call
}

#ifdef PVSIM_FTDI1_DIR
// With libftdi1 alone on the machine (the folder holds the simulated libftdi1.so.2 only), of
// 1.4 (whose read buffer count the backend reads) or 1.6 (read through its calls alone),
// PVTool finds the chip, and its SNR page scans.
TEST_F(RealBinary, RunsOnLibFtdi1Of1_4And1_6) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    for (const char* version : {"1.4", "1.6"}) {
        SCOPED_TRACE(version);
        Run(std::string("[Libftdi1]\nversion = ") + version + "\n" + kBench,
            "windows 1; tab 0x2C SNR; click 0x2C Start; wait 200; click 0x2C Start; log 0x2C; "
            "close",
            PVSIM_FTDI1_DIR);
        EXPECT_EQ(process_.exitCode(), 0);
        EXPECT_EQ(Seen(), (std::vector<std::string>{
                              "log 0x2C: Found device 9142, I2C 0x2C",
                              "log 0x2C: Disable sleep mode OK",
                              "log 0x2C: Load regs from " + IniPath(),
                              "log 0x2C: Marker at sample 0: Start",
                          }));
    }
}
#endif

TEST_F(RealBinary, BusyAdapterIsLeftAlone) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    std::string bench = kBench;
    bench.replace(bench.find("type=6\nserial=PV01A1B2A"), 6, "type=6\nbusy=1");
    Run(bench, "");
    EXPECT_EQ(Seen(), (std::vector<std::string>{
                          "message: Failed to open PV for I2C addr 0x2C\\n\\nNot ORV "
                          "USB-to-SPI/I2C adapter or it is being used by other program.\\n",
                      }));
    EXPECT_EQ(process_.exitCode(), 1);
}

// The run that meets real time-outs, on a steady clock running 50 times as fast (the driver's):
// the hardware-mode switch waits 5,000 ms for replies that never come, and the resync of the
// clock change after it another 5,000 ms without a text of its own (its result is ignored);
// then the message, and the end.
TEST_F(RealBinary, RepliesThatNeverComeEndInATimeOut) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    clockScale_ = "50";
    Run(kBench + "[Faults]\nno_reply=1\n", "");
    EXPECT_EQ(Seen(), (std::vector<std::string>{"message: Failed to open PV for I2C addr 0x2C\\n\\n"
                                                "ReadExact() timeout!\\n" +
                                                kModeSwitch}));
    EXPECT_EQ(process_.exitCode(), 1);
}

// Slot 0's chip does not answer at all; slot 1's scans with logging, stops answering for a
// while during the run and comes back. The CSV file keeps every line whole throughout.
TEST_F(RealBinary, ScanRunWithLoggingOutlivesAChipThatStopsAnswering) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    Run(kBench + "[Faults]\n0x2C.nack_address=1\n",
        "windows 1; tab 0x2E SNR; click 0x2E Select enabled ports; click 0x2E Log to File;"
        "click 0x2E Start; wait 600; chipfault 0x2E nack_address 1; wait 300;"
        "chipfault 0x2E nack_address 0; wait 300; click 0x2E Start; click 0x2E Log to File;"
        "log 0x2E; close");
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{
                  "message: Failed to open PV for I2C addr 0x2C\\n\\nNo ACK!\\n" + kModeSwitch +
                      "Answering on this bus: 0x2E",
                  "log 0x2E: Found device 9146, I2C 0x2E",
                  "log 0x2E: Disable sleep mode OK",
                  "log 0x2E: Load regs from " + IniPath(),
                  "log 0x2E: Marker at sample 0: Start",
                  "log 0x2E: *** No ACK!\\nFailed to ReadRegs(0x0000) for 42 byte(s) length\\n"
                  "No ACK!\\nFailed to ReadRegs(0x00A1) for 3 byte(s) length",
                  "log 0x2E: Scan reading again",
              }));

    // One file, its header and then whole data lines of the same fields.
    std::vector<fs::path> csv;
    for (const auto& entry : fs::directory_iterator(dir_ / "bench")) {
        if (entry.path().extension() == ".csv") {
            csv.push_back(entry.path());
        }
    }
    ASSERT_EQ(csv.size(), 1u);
    std::ifstream in(csv[0], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("  Time , ,  Btn Status ,   port 0,", 0), 0u);
    const auto fields = [](const std::string& line) {
        return std::count(line.begin(), line.end(), ',');
    };
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(fields(lines[i]), fields(lines[0])) << lines[i];
    }
    // The adapter opened once, and the last chip's close closed it.
    const std::string trace = Trace();
    EXPECT_EQ(trace.rfind("open 0 FT2232H MiniModule A\n", 0), 0u);
    EXPECT_EQ(trace.substr(trace.size() - 6), "close\n");
}

}  // namespace

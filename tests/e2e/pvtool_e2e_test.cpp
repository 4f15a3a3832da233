// The real program, started in a temporary bench folder against the simulated adapter library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kStartMs = 15000;  // bounds, never waited out on a healthy run
constexpr int kEndMs = 15000;

class PVToolProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pvtool_e2e_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bench");
        fs::create_directories(dir_ / "config");
        trace_ = (dir_ / "trace.txt").string();
    }

    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kEndMs);
        }
        fs::remove_all(dir_);
    }

    void WriteIni(const std::string& text) { std::ofstream(dir_ / "bench" / "PVTool.ini") << text; }

    // The program with the simulated library, no display, and its settings in the test folder.
    // libraryPath is where the loader looks first. With Qt's "-platform" among the arguments
    // QT_QPA_PLATFORM is left unset.
    void Start(const QStringList& arguments = {}, const QString& libraryPath = PVSIM_LIBRARY_DIR) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (arguments.contains("-platform")) {
            env.remove("QT_QPA_PLATFORM");
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        env.insert("LD_LIBRARY_PATH", libraryPath);
        env.insert("PVSIM_TRACE", QString::fromStdString(trace_));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
        env.insert("HOME", QString::fromStdString(dir_.string()));
        // A desktop session has its runtime folder; without one Qt says so on stderr.
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "runtime").string()));
        env.remove("PVSIM_CONFIG");
        env.remove("PVTOOL_ADAPTER_LIBRARY");
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(QString::fromStdString((dir_ / "bench").string()));
        process_.setProcessChannelMode(captureErrors_ ? QProcess::SeparateChannels
                                                      : QProcess::ForwardedErrorChannel);
        process_.start(PVTOOL_BINARY, arguments);
        ASSERT_TRUE(process_.waitForStarted(kStartMs));
    }

    // A folder of files that carry the adapter libraries' names but cannot be loaded ("file
    // too short"), so that whatever the machine has installed stays out of reach behind it.
    QString Unloadable(std::initializer_list<const char*> names) {
        const fs::path shadow = dir_ / "unloadable";
        fs::create_directories(shadow);
        for (const char* name : names) {
            std::ofstream(shadow / name).flush();
        }
        return QString::fromStdString(shadow.string());
    }

    // What the program wrote to stderr, when captureErrors_ was set before Start.
    std::string Errors() { return process_.readAllStandardError().toStdString(); }

    QString Trace() const {
        QFile file(QString::fromStdString(trace_));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

    // Waits, within the bound, until the trace holds the text.
    bool WaitForTrace(const QString& text) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kStartMs) {
            if (Trace().contains(text)) {
                return true;
            }
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            QThread::msleep(10);
        }
        return false;
    }

    // Where the program keeps its settings on Linux, under the test folder.
    QString SettingsFile() const {
        return QString::fromStdString((dir_ / "config" / "ORV PVTool" / "PVTool.conf").string());
    }

    fs::path dir_;
    std::string trace_;
    QProcess process_;
    bool captureErrors_ = false;
};

TEST_F(PVToolProgram, OpensBothChipsAndEndsWhenAsked) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    // Arguments other than --version and --help are ignored: neither an unknown option nor
    // another INI file naming only slot 1 changes what the program does.
    const fs::path other = dir_ / "other" / "PVTool.ini";
    fs::create_directories(other.parent_path());
    std::ofstream(other) << "[Common]\ni2c_adr1=0x2E\n";
    Start({"--verbose", QString::fromStdString(other.string()), "i2c_adr0=0x7F"});
    // The adapter opens during start-up, after the program listens for SIGTERM; the request
    // is taken up once the event loop runs, that is after both windows were made.
    ASSERT_TRUE(WaitForTrace("open 0 FT2232H MiniModule A")) << Trace().toStdString();
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kEndMs));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);

    // A window exists only for a chip that opened and identified; each saved its position
    // when it closed.
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    for (const char* key : {"Settings/PVToolDlg0-left", "Settings/PVToolDlg0-top",
                            "Settings/PVToolDlg1-left", "Settings/PVToolDlg1-top"}) {
        EXPECT_TRUE(settings.contains(key)) << key;
    }
    // Both addresses went over the bus, and the last chip's close closed the adapter.
    const QString trace = Trace();
    EXPECT_EQ(trace.count("open 0 "), 1);
    EXPECT_TRUE(trace.trimmed().endsWith("close")) << trace.right(200).toStdString();
}

TEST_F(PVToolProgram, OneConfiguredSlotOpensOneWindow) {
    WriteIni("[Common]\ni2c_adr1=0x2E\n");
    Start();
    ASSERT_TRUE(WaitForTrace("open 0 "));
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kEndMs));
    EXPECT_EQ(process_.exitCode(), 0);
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    EXPECT_TRUE(settings.contains("Settings/PVToolDlg1-left"));
    EXPECT_FALSE(settings.contains("Settings/PVToolDlg0-left"));
}

// With libftdi1 alone in reach (the vendor library's name unloadable), the program runs the
// bench through the libftdi1 backend, as on a Linux machine with only Debian's libftdi1-2.
TEST_F(PVToolProgram, RunsTheBenchThroughLibFtdi1Alone) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    captureErrors_ = true;
    Start({}, Unloadable({"libftd2xx.so"}) + ":" + PVSIM_LIBFTDI1_DIR);
    ASSERT_TRUE(WaitForTrace("open 0 FT2232H MiniModule A")) << Trace().toStdString();
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kEndMs));
    EXPECT_EQ(process_.exitCode(), 0);
    const QString trace = Trace();
    // The set-up stream of a high-speed chip, as through the vendor library.
    EXPECT_TRUE(trace.contains("w 80000b82000080080b8a978d")) << trace.left(300).toStdString();
    EXPECT_EQ(trace.count("open 0 "), 1);
    EXPECT_TRUE(trace.trimmed().endsWith("close"));
    EXPECT_EQ(Errors(), "");
}

#if defined(PVSIM_LIBUSB_DIR)
// The same with the machine's own libftdi1 (Debian's libftdi1-2), which finds the simulated
// libusb first: the program runs the bench as on a Linux machine with a real adapter.
TEST_F(PVToolProgram, RunsTheBenchThroughTheMachinesLibFtdi1OverUsb) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    captureErrors_ = true;
    Start({}, Unloadable({"libftd2xx.so"}) + ":" + PVSIM_LIBUSB_DIR);
    ASSERT_TRUE(WaitForTrace("open 0 FT2232H MiniModule A")) << Trace().toStdString();
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kEndMs));
    EXPECT_EQ(process_.exitCode(), 0);
    const QString trace = Trace();
    EXPECT_TRUE(trace.contains("w 80000b82000080080b8a978d")) << trace.left(300).toStdString();
    EXPECT_EQ(trace.count("open 0 "), 1);
    EXPECT_TRUE(trace.trimmed().endsWith("close"));
    EXPECT_EQ(Errors(), "");
}
#endif

// Qt's own options work as in any Qt program, and a normal start says nothing on stderr.
TEST_F(PVToolProgram, TakesQtOptionsAndStartsQuietly) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    captureErrors_ = true;
    Start({"-platform", "offscreen", "-style", "Fusion"});
    ASSERT_TRUE(WaitForTrace("open 0 FT2232H MiniModule A")) << Trace().toStdString();
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(kEndMs));
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(Errors(), "");
}

}  // namespace

#include "shell/tool_app.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <fstream>

#include "link/adapter_hints.h"
#include "link/error_text.h"
#include "link/i2c_connection.h"
#include "shell/log_page.h"
#include "shell/startup_check.h"
#include "shell/termination_signal.h"
#include "tests/link/adapter_advice.h"
#include "tests/shell/shell_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The log lines of a window without their time stamps.
Lines LogTexts(MainWindow* window) {
    Lines texts;
    for (const QString& line : window->logPage()->Lines()) {
        texts.push_back(line.section('\t', 1).toStdString());
    }
    return texts;
}

std::string IniPath() {
    return std::filesystem::current_path().string() + "/PVTool.ini";
}

class ToolAppTest : public ShellFixture {};

TEST_F(ToolAppTest, SettingsStayInTheTestLocation) {
    // Tests must never write the user's own settings.
    const QString real = QDir::homePath() + "/.config/";
    EXPECT_FALSE(Settings()->fileName().startsWith(real)) << Settings()->fileName().toStdString();
}

TEST_F(ToolAppTest, NoIniFile) {
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(messages_, Lines{IniPath() + " not found."});
    EXPECT_TRUE(OpenWindows().empty());
    EXPECT_EQ(app.owner(), nullptr);
    EXPECT_EQ(app.ini().GetPath(), IniPath());
}

TEST_F(ToolAppTest, IniPathIsADirectory) {
    std::filesystem::create_directory(dir_ / "PVTool.ini");
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(messages_, Lines{IniPath() + " not found."});
}

// --- started outside a bench folder, as from the desktop menu -----------------------------------

class BenchFolderTest : public ToolAppTest {
protected:
    void SetUp() override {
        ToolAppTest::SetUp();
        start_ = dir_ / "home";
        bench_ = dir_ / "bench";
        std::filesystem::create_directories(start_);
        std::filesystem::create_directories(bench_);
        std::ofstream(bench_ / "PVTool.ini") << "[Common]\ni2c_adr0=0x2C\n";
        std::filesystem::current_path(start_);
    }

    // A chooser that gives the answers in turn (then cancels) and records where it opened.
    BenchFolderChooser Answers(std::vector<std::filesystem::path> answers) {
        return [this, answers](const QString& start) {
            asked_.push_back(start.toStdString());
            const size_t turn = asked_.size() - 1;
            return turn < answers.size() ? QString::fromStdString(answers[turn].string())
                                         : QString();
        };
    }
    std::string Remembered() const {
        return Settings()->value("BenchFolder").toString().toStdString();
    }

    std::filesystem::path start_;
    std::filesystem::path bench_;
    std::vector<std::string> asked_;
};

TEST_F(BenchFolderTest, AChosenFolderOpensThatBenchAndIsRemembered) {
    ToolApp app(Collect(), Answers({bench_}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(messages_, Lines{(start_ / "PVTool.ini").string() + " not found."});
    EXPECT_EQ(asked_, std::vector<std::string>{QDir::homePath().toStdString()});
    EXPECT_EQ(std::filesystem::current_path(), bench_);
    EXPECT_EQ(app.ini().GetPath(), (bench_ / "PVTool.ini").string());
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_EQ(LogTexts(WindowOfSlot(0)).back(),
              "Load regs from " + (bench_ / "PVTool.ini").string());
    EXPECT_EQ(Remembered(), bench_.string());
}

TEST_F(BenchFolderTest, TheRememberedFolderOpensWithoutAsking) {
    Settings()->setValue("BenchFolder", QString::fromStdString(bench_.string()));
    ToolApp app(Collect(), Answers({}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(std::filesystem::current_path(), bench_);
    EXPECT_EQ(OpenWindows().size(), 1u);
}

TEST_F(BenchFolderTest, AFolderWithPVToolIniIsUsedAsAlways) {
    // The working directory's own file wins over the one remembered.
    std::ofstream(start_ / "PVTool.ini") << "[Common]\ni2c_adr1=0x2E\n";
    Settings()->setValue("BenchFolder", QString::fromStdString(bench_.string()));
    ToolApp app(Collect(), Answers({}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(std::filesystem::current_path(), start_);
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_NE(WindowOfSlot(1), nullptr);
}

TEST_F(BenchFolderTest, AFolderWithoutTheFileIsSaidAndAskedAgain) {
    // A remembered folder that lost its file: the dialog opens there.
    const std::filesystem::path empty = dir_ / "empty";
    std::filesystem::create_directories(empty);
    Settings()->setValue("BenchFolder", QString::fromStdString(empty.string()));
    ToolApp app(Collect(), Answers({empty, bench_}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(messages_, (Lines{(start_ / "PVTool.ini").string() + " not found.",
                                (empty / "PVTool.ini").string() + " not found."}));
    EXPECT_EQ(asked_, (std::vector<std::string>{empty.string(), empty.string()}));
    EXPECT_EQ(std::filesystem::current_path(), bench_);
    EXPECT_EQ(Remembered(), bench_.string());
}

TEST_F(BenchFolderTest, CancelSaysWhatPVToolNeedsThenEnds) {
    ToolApp app(Collect(), Answers({}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.InitInstance());
    const std::string needed = BenchFolderNeededText(FindInstalledAids());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), needed);
    EXPECT_EQ(messages_, (Lines{(start_ / "PVTool.ini").string() + " not found.", needed}));
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_EQ(std::filesystem::current_path(), start_);
    EXPECT_EQ(Remembered(), "");
}

TEST_F(BenchFolderTest, AChosenIniNamingNoChipIsSaidAndNotRemembered) {
    std::ofstream(bench_ / "PVTool.ini") << "[Common]\nother=2C\n";
    ToolApp app(Collect(), Answers({bench_}));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(messages_, (Lines{(start_ / "PVTool.ini").string() + " not found.",
                                "No i2c_adr0 or i2c_adr1 found in INI."}));
    EXPECT_EQ(Remembered(), "");
}

TEST(BenchFolderDialog, AsksForAFolderWhereItWasLeft) {
    QFileDialog dialog;
    SetUpBenchFolderDialog(dialog, QDir::tempPath());
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(dialog.windowTitle().contains("PVTool.ini"));
}

TEST_F(ToolAppTest, NeitherSlotConfigured) {
    WriteIni("[Common]\ni2c_adr0=FFFFFFFF\nother=2C\n[LoadReg0]\ni2c_adr1=2E\n");
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(messages_, Lines{"No i2c_adr0 or i2c_adr1 found in INI."});
    EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(ToolAppTest, BothSlotsOpenTheirChips) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=2E\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(OpenWindows().size(), 2u);
    MainWindow* first = WindowOfSlot(0);
    MainWindow* second = WindowOfSlot(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->windowTitle(), "ORV PVTool");
    EXPECT_EQ(second->windowTitle(), "ORV PVTool");
    EXPECT_EQ(LogTexts(first), (Lines{"Found device 9142, I2C 0x2C", "Disable sleep mode OK",
                                      "Load regs from " + IniPath()}));
    EXPECT_EQ(LogTexts(second), (Lines{"Found device 9146, I2C 0x2E", "Disable sleep mode OK",
                                       "Load regs from " + IniPath()}));
    // The counts arrive as posted events, once the loop runs.
    EXPECT_EQ(app.owner()->windowCount(), 0);
    Drain();
    EXPECT_EQ(app.owner()->windowCount(), 2);
}

TEST_F(ToolAppTest, OnlySlotOneConfigured) {
    WriteIni("[Common]\ni2c_adr1=0x2E\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(OpenWindows().size(), 1u);
    MainWindow* window = OpenWindows().front();
    EXPECT_EQ(window->slot(), 1);
    EXPECT_EQ(window->slaveAddress(), 0x2E);
    // Its position goes to slot 1's keys.
    window->close();
    Drain();
    EXPECT_TRUE(Settings()->contains("PVToolDlg1-left"));
    EXPECT_FALSE(Settings()->contains("PVToolDlg0-left"));
}

TEST_F(ToolAppTest, OneChipFailsTheOtherSlotStillOpens) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    ASSERT_EQ(pvsim_chip_fault(0x2C, "nack_address", 1), 1);
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    // The link's reason follows the blank line.
    EXPECT_EQ(messages_, Lines{"Failed to open PV for I2C addr 0x2C\n\nNo ACK!\nSetAdr() failed !\n"
                               "Switch to h/w mode failed, check bus connection, I2C addr.\n"
                               "Answering on this bus: 0x2E"});
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_EQ(OpenWindows().front()->slot(), 1);
    Drain();
    EXPECT_EQ(app.owner()->windowCount(), 1);
}

// After a chip that did not acknowledge, the message names who does answer on the bus.
struct BusAnswerCase {
    const char* name;
    const char* bench;  // nullptr: the default one (chips at 0x2C and 0x2E)
    const char* ini;
    const char* tail;   // what the message ends with (nullptr: the probe's line is absent)
    const char* holds;  // the reason the message holds
};

class StartupBusAnswer : public ShellFixture,
                         public ::testing::WithParamInterface<BusAnswerCase> {};

TEST_P(StartupBusAnswer, FollowsTheFailureMessage) {
    const BusAnswerCase& c = GetParam();
    if (c.bench != nullptr) {
        ASSERT_EQ(pvsim_configure(c.bench), 1);
    }
    WriteIni(c.ini);
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(messages_.size(), 1u);
    const std::string& m = messages_[0];
    EXPECT_NE(m.find(c.holds), std::string::npos) << m;
    if (c.tail != nullptr) {
        const std::string tail = c.tail;
        ASSERT_GE(m.size(), tail.size()) << m;
        EXPECT_EQ(m.substr(m.size() - tail.size()), tail) << m;
    } else {
        EXPECT_EQ(m.find("on this bus"), std::string::npos) << m;
    }
    EXPECT_EQ(ErrorTextSize(), 0u) << "the probe leaves no text behind";
    EXPECT_EQ(I2cConnectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupBusAnswer,
    ::testing::Values(
        // a wrong address in PVTool.ini: both chips of the bench answer elsewhere
        BusAnswerCase{"WrongAddress", nullptr, "[Common]\ni2c_adr0=0x2A\n",
                      "I2C addr.\nAnswering on this bus: 0x2C, 0x2E", "\n\nNo ACK!\n"},
        // nothing on the bus: the wiring or the power
        BusAnswerCase{"EmptyBus", "[Adapter0]\ndescription = FT2232H MiniModule A\n",
                      "[Common]\ni2c_adr0=0x2C\n",
                      "I2C addr.\nNothing answers on this bus: check the wiring and the power.",
                      "\n\nNo ACK!\n"},
        // no adapter: nothing to probe, the no-device text alone
        BusAnswerCase{"NoAdapter", "", "[Common]\ni2c_adr0=0x2C\n", nullptr,
                      "\n\nERROR: No USB to SPI/I2C device(s) found\n"},
        // the chip answered with another family's ID: the address is right, no probe
        BusAnswerCase{"BadChipId",
                      "[Adapter0]\ndescription = FT2232H MiniModule A\n"
                      "[Chip0]\nadapter = 0\naddress = 0x2C\nmodel = 9350\n",
                      "[Common]\ni2c_adr0=0x2C\n", nullptr, "0x914X expected.\n"}),
    [](const ::testing::TestParamInfo<BusAnswerCase>& info) { return info.param.name; });

TEST_F(ToolAppTest, ASuccessfulStartUpProbesNothing) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    // an address-only transaction would stand as "S xx P" in what the slaves saw
    const std::string log = pvsim_bus_log();
    EXPECT_EQ(log.find("S 10~ P"), std::string::npos);
    EXPECT_EQ(log.find("S 2E P"), std::string::npos) << log.substr(0, 200);
    for (MainWindow* window : OpenWindows()) {
        window->close();
    }
    Drain();
}

TEST_F(ToolAppTest, BothChipsFailTheProgramEnds) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    pvsim_chip_fault(0x2C, "nack_address", 1);
    pvsim_chip_fault(0x2E, "nack_address", 1);
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].rfind("Failed to open PV for I2C addr 0x2C\n\n", 0), 0u);
    EXPECT_EQ(messages_[1].rfind("Failed to open PV for I2C addr 0x2E\n\n", 0), 0u);
    EXPECT_TRUE(OpenWindows().empty());
    EXPECT_EQ(app.owner(), nullptr);
}

TEST_F(ToolAppTest, NoAdapterGivesTheLinkReason) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    ASSERT_EQ(pvsim_configure(""), 1);  // a bench without any device
    ToolApp app(Collect());
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(
        messages_[0],
        "Failed to open PV for I2C addr 0x2C\n\nERROR: No USB to SPI/I2C device(s) found\n" +
            advice::ListsNothing(advice::LoadedPathOf(reinterpret_cast<void*>(&pvsim_configure))));
}

TEST_F(ToolAppTest, AddressWiderThanAByteReachesTheChipAsItsLowByte) {
    // 0x12C opens the chip at 0x2C; 0x1A0 fails, and the message shows the full value.
    WriteIni("[Common]\ni2c_adr0=12C\ni2c_adr1=1A0\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_EQ(LogTexts(WindowOfSlot(0)).front(), "Found device 9142, I2C 0x2C");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Failed to open PV for I2C addr 0x1A0\n\n", 0), 0u)
        << messages_[0];
}

TEST_F(ToolAppTest, ClosingOneOfTwoKeepsRunningClosingTheLastEnds) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    Drain();
    QSignalSpy ended(app.owner(), &OwnerWindow::Ended);
    QPointer<OwnerWindow> owner = app.owner();

    QPointer<MainWindow> first = WindowOfSlot(0);
    first->cancelButton()->click();
    Drain();
    EXPECT_TRUE(first.isNull());  // deleted itself
    EXPECT_EQ(ended.count(), 0);
    ASSERT_FALSE(owner.isNull());
    EXPECT_EQ(owner->windowCount(), 1);

    WindowOfSlot(1)->close();
    Drain();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(owner.isNull());
    EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(ToolAppTest, ClosingAWindowClosesItsChipAndTheLastOneTheAdapter) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    Drain();
    WindowOfSlot(0)->close();
    Drain();
    EXPECT_EQ(pvsim_calls("FT_Close"), 0);  // the other chip still uses the adapter
    WindowOfSlot(1)->close();
    Drain();
    EXPECT_EQ(pvsim_calls("FT_Close"), 1);
}

TEST_F(ToolAppTest, AskedToEndClosesEveryWindowAsCancelDoes) {
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    Drain();
    QSignalSpy ended(app.owner(), &OwnerWindow::Ended);
    app.CloseAllWindows();
    Drain();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(Settings()->contains("PVToolDlg0-left"));
    EXPECT_TRUE(Settings()->contains("PVToolDlg1-top"));
}

// A request to end (a termination signal) may arrive while start-up shows a message box or
// opens a chip; from then on start-up shows nothing more and opens no further window.
TEST_F(ToolAppTest, NothingMoreIsShownOnceEndingBegan) {
    // Asked to end before the INI check: its message is not shown.
    {
        ToolApp app(Collect());
        app.CloseAllWindows();
        EXPECT_FALSE(app.InitInstance());
        EXPECT_TRUE(messages_.empty());
    }
    // Asked to end while the first chip's failure is shown: the second slot is not opened.
    WriteIni("[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n");
    pvsim_chip_fault(0x2C, "nack_address", 1);
    ToolApp* running = nullptr;
    ToolApp app([this, &running](const std::string& text) {
        messages_.push_back(text);
        running->CloseAllWindows();
    });
    running = &app;
    EXPECT_FALSE(app.InitInstance());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Failed to open PV for I2C addr 0x2C\n\n", 0), 0u);
    EXPECT_TRUE(OpenWindows().empty());
}

TEST_F(ToolAppTest, IniPathStaysFixedWhenTheDirectoryChanges) {
    WriteIni("[Common]\ni2c_adr0=0x2C\n");
    ToolApp app(Collect());
    ASSERT_TRUE(app.InitInstance());
    const std::string path = app.ini().GetPath();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_EQ(app.ini().GetPath(), path);
    EXPECT_EQ(app.ini().GetInt("Common", "i2c_adr0", -1, 16), 0x2C);
}

}  // namespace

#ifndef _WIN32
namespace {

// How a child that is sent SIGTERM ends: by the signal (-1 when it exited instead) or with
// its own status.
int EndOfChildSentSigterm(bool whileReading) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const TerminationSignal termination;
        if (whileReading) {
            const EndAtOnceWhileReading reading;
            ::raise(SIGTERM);
        } else {
            ::raise(SIGTERM);
        }
        ::_exit(3);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
        return -2;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

}  // namespace

// The start-up's reads of PVTool.ini end at a request to end; elsewhere it waits for the
// event loop, which closes the windows.
TEST(TerminationSignalTest, EndsAtOnceOnlyWhileStartUpReads) {
    EXPECT_EQ(EndOfChildSentSigterm(true), SIGTERM);
    EXPECT_EQ(EndOfChildSentSigterm(false), -3);
}
#endif

#include "shell/tool_app.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>

#include "shell/log_page.h"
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
                               "Switch to h/w mode failed, check bus connection, I2C addr.\n"});
    ASSERT_EQ(OpenWindows().size(), 1u);
    EXPECT_EQ(OpenWindows().front()->slot(), 1);
    Drain();
    EXPECT_EQ(app.owner()->windowCount(), 1);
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
    EXPECT_EQ(messages_[0],
              "Failed to open PV for I2C addr 0x2C\n\nERROR: No USB to SPI/I2C device(s) found\n");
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

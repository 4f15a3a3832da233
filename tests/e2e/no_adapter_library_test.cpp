// PVTool's start-up on a machine with neither adapter library: ToolApp, its chip windows and
// the real binding, with the vendor library and libftdi1 both out of reach. Nothing of the
// simulated bench is linked or loaded. Each configured chip says why it has no window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/adapter_hints.h"
#include "link/ftd2xx_binding.h"
#include "link/ftdi1_backend.h"
#include "shell/main_window.h"
#include "shell/tool_app.h"

namespace {

namespace fs = std::filesystem;

class NoAdapterLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        oldDirectory_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("pvtool_no_library_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        // Both libraries as the program would look for them, but where there is nothing.
        vendor_ = (dir_ / "nowhere" / "libftd2xx.so").string();
        ftdi1_ = (dir_ / "nowhere" / "libftdi1.so.2").string();
        SetFtd2xxLibraryName(vendor_.c_str());
        SetFtdi1LibraryName(ftdi1_.c_str());
        unsetenv("PVTOOL_ADAPTER_LIBRARY");
        SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
    }
    void TearDown() override {
        SetFtd2xxLibraryName(nullptr);
        SetFtdi1LibraryName(nullptr);
        fs::current_path(oldDirectory_);
        fs::remove_all(dir_);
    }

    std::string LoadFailures() const {
        return "LoadLibrary(\"" + vendor_ + "\") failed(-1)\nLoadLibrary(\"" + ftdi1_ +
               "\") failed(-1)\n";
    }

    fs::path oldDirectory_;
    fs::path dir_;
    std::string vendor_;
    std::string ftdi1_;
};

TEST_F(NoAdapterLibrary, EachConfiguredChipSaysNoDeviceWasFound) {
    std::ofstream(dir_ / "PVTool.ini") << "[Common]\ni2c_adr0=0x2C\ni2c_adr1=0x2E\n";
    std::vector<std::string> messages;
    ToolApp app([&messages](const std::string& text) { messages.push_back(text); });
    EXPECT_FALSE(app.InitInstance());
    // The link's texts first, then the libraries tried with the loader's reasons and what to do.
    const std::string noDevice =
        "ERROR: No USB to SPI/I2C device(s) found\n"
        "Adapter library not loaded: " +
        vendor_ +
        ": cannot open shared object file: No such file or directory\n"
        "Adapter library not loaded: " +
        ftdi1_ + ": cannot open shared object file: No such file or directory\n" +
        InstallHint(FindInstalledAids());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Failed to open PV for I2C addr 0x2C\n\n" + LoadFailures() + noDevice,
                            "Failed to open PV for I2C addr 0x2E\n\n" + LoadFailures() + noDevice,
                        }));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const auto* window = qobject_cast<MainWindow*>(widget);
        EXPECT_TRUE(window == nullptr || !window->HasWindow());
    }
    EXPECT_EQ(Ftd2xx().library, nullptr);
}

// A value the program does not know loads nothing, and the message names the two it takes.
TEST_F(NoAdapterLibrary, UnknownLibraryChoiceNamesTheTwoValues) {
    std::ofstream(dir_ / "PVTool.ini") << "[Common]\ni2c_adr0=0x2C\n";
    setenv("PVTOOL_ADAPTER_LIBRARY", "bogus", 1);
    std::vector<std::string> messages;
    ToolApp app([&messages](const std::string& text) { messages.push_back(text); });
    EXPECT_FALSE(app.InitInstance());
    unsetenv("PVTOOL_ADAPTER_LIBRARY");
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Failed to open PV for I2C addr 0x2C\n\n"
                            "ERROR: No USB to SPI/I2C device(s) found\n"
                            "PVTOOL_ADAPTER_LIBRARY is \"bogus\", which is neither ftd2xx nor "
                            "libftdi1: set it to one of them, or unset it to try both. No "
                            "adapter library was tried.\n",
                        }));
}

}  // namespace

/*
 * Checks which installed aids are found in given folders, and how the two hints are worded for
 * each result. The fixture builds a private folder tree and makes one of its folders the working
 * directory, so the searches see only files the test put there. The wording test needs no files:
 * it passes each combination of the two flags straight to the hint functions and compares whole
 * strings.
 */
#include "link/adapter_hints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class InstalledAidsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pvtool_aids_" + std::to_string(::getpid()));
        // The process id keeps parallel runs apart, but tests in one process share the path, so
        // leftovers go first.
        fs::remove_all(dir_);
        for (const char* sub : {"etc", "lib", "bin1", "bin2", "cwd"}) {
            fs::create_directories(dir_ / sub);
        }
        old_ = fs::current_path();
        fs::current_path(dir_ / "cwd");
    }
    void TearDown() override {
        // Leave the tree before deleting it: with the working directory gone, the next SetUp could
        // not read current_path().
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    void Touch(const fs::path& file, fs::perms perms) {
        std::ofstream(file) << "#!/bin/sh\n";
        // Replaces the whole mode, so owner_read leaves no execute bit.
        fs::permissions(file, perms);
    }
    // The rule folders are passed in, etc before lib; path is a colon-separated list like PATH.
    InstalledAids Find(const std::string& path) {
        return FindInstalledAids({(dir_ / "etc").string(), (dir_ / "lib").string()}, path);
    }
    std::string Bin(const char* sub) { return (dir_ / sub).string(); }

    fs::path dir_;
    fs::path old_;
};

TEST_F(InstalledAidsTest, NothingInstalled) {
    const InstalledAids aids = Find(Bin("bin1") + ":" + Bin("bin2"));
    EXPECT_FALSE(aids.udevRule);
    EXPECT_FALSE(aids.demo);
}

TEST_F(InstalledAidsTest, TheRuleInAnyOfUdevsFolders) {
    // Placed in the second folder, with the first left empty, so the search has to go past etc.
    Touch(dir_ / "lib" / "60-pvtool-ftdi.rules", fs::perms::owner_read);
    EXPECT_TRUE(Find("").udevRule);
}

TEST_F(InstalledAidsTest, AFolderNamedAsTheRuleIsNoRule) {
    fs::create_directories(dir_ / "etc" / "60-pvtool-ftdi.rules");
    EXPECT_FALSE(Find("").udevRule);
}

TEST_F(InstalledAidsTest, TheDemoOnlyAsAnExecutableOnThePath) {
    Touch(dir_ / "bin1" / "pvtool-demo", fs::perms::owner_read);  // not executable
    // Executable, so only skipping the empty entries of "bin1::" keeps the demo unfound.
    Touch(dir_ / "cwd" / "pvtool-demo", fs::perms::owner_all);
    // An empty entry would be the working directory: not a place of commands.
    EXPECT_FALSE(Find(Bin("bin1") + "::").demo);
    EXPECT_FALSE(Find(Bin("bin1")).demo);
    // bin1 still holds the file without execute permission; the search must pass over it to reach
    // bin2.
    Touch(dir_ / "bin2" / "pvtool-demo", fs::perms::owner_all);
    EXPECT_TRUE(Find(Bin("bin1") + ":" + Bin("bin2")).demo);
}

// Each wording for what is there: the rule installed is never asked for again, and the demo is
// named only when it can be started.
TEST(AdapterHints, WordedForWhatIsInstalled) {
    const std::string man = " (man PVTool, \"WITHOUT AN ADAPTER\").\n";
    const std::string demo = "Without hardware, pvtool-demo starts PVTool on a simulated bench.\n";
    const std::string install =
        "Install Debian's libftdi1 (sudo apt-get install libftdi1-2) or FTDI's D2XX library";
    const std::string plug = "Plug the adapter in (an FT2232H module or an ORV adapter, channel A)";
    // Starts with the full stop that ends the plug sentence; man then closes this one.
    const std::string check =
        ". The udev rule 60-pvtool-ftdi.rules is installed: re-plug an adapter that was plugged "
        "in before it, and check the access with ls -l /dev/bus/usb/BUS/DEVICE (lsusb -d 0403: "
        "names them): group plugdev, and a + for your access";
    struct Case {
        InstalledAids aids;
        std::string install;
        std::string plug;
    };
    const Case cases[] = {
        {{false, false},
         install + ", plug the adapter in and install the udev rule 60-pvtool-ftdi.rules" + man,
         plug + "; without access to it, install the udev rule 60-pvtool-ftdi.rules" + man},
        {{true, false}, install + " and plug the adapter in" + man, plug + check + man},
        {{false, true},
         install + ", plug the adapter in and install the udev rule 60-pvtool-ftdi.rules" + man +
             demo,
         plug + "; without access to it, install the udev rule 60-pvtool-ftdi.rules" + man + demo},
        {{true, true},
         install + " and plug the adapter in" + man + demo,
         plug + check + man + demo},
    };
    for (const Case& c : cases) {
        // Labels a failure by its flags: "10" is rule installed, demo absent.
        SCOPED_TRACE(std::to_string(c.aids.udevRule) + std::to_string(c.aids.demo));
        EXPECT_EQ(InstallHint(c.aids), c.install);
        EXPECT_EQ(PlugHint(c.aids), c.plug);
    }
}

}  // namespace
#endif

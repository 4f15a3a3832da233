#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/link_clock.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/message_sink.h"
#include "shell/settings_store.h"
#include "sim/pvsim.h"

#include "tests/shell/shell_fixture.h"

// The shell's bench folder per test (ShellFixture: the working directory, the default
// simulated bench answering at once, an empty settings store, messages collected), and the
// link's clock in the test's hands: every look at it moves it on by a millisecond, so a reply
// time-out runs through its 5,000 ms in a few thousand polls instead of waiting for them.
class ReliabilityFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        clockMs_ = 0;
        LinkClock::SetTickSource([] { return ++clockMs_; });
        LinkClock::SetSleep([](int ms) { clockMs_ += static_cast<uint32_t>(ms); });
    }

    void TearDown() override {
        ShellFixture::TearDown();
        LinkClock::SetTickSource(nullptr);
        LinkClock::SetSleep(nullptr);
        pvsim_reset();
    }

    // Writes a file of the bench folder and gives its full path.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path.string();
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Every file of the bench folder and its contents.
    std::map<std::string, std::string> Files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
            if (entry.is_regular_file()) {
                files[entry.path().string()] = ReadFile(entry.path());
            }
        }
        return files;
    }

    // No file that was there before is gone or shorter, and each still begins with what it
    // held (a log appended to keeps its lines); `replaced` may have been written anew.
    void ExpectFilesKept(const std::map<std::string, std::string>& before,
                         const std::string& replaced = {}) const {
        const std::map<std::string, std::string> after = Files();
        for (const auto& [path, contents] : before) {
            const auto now = after.find(path);
            ASSERT_NE(now, after.end()) << path << " is gone";
            if (path == replaced) {
                continue;
            }
            EXPECT_EQ(now->second.substr(0, contents.size()), contents) << path << " changed";
        }
    }

    // The texts of a window's log lines from line `from` on, without their time stamps.
    static std::vector<std::string> LogTexts(const MainWindow* window, size_t from = 0) {
        const QStringList lines = window->logPage()->Lines();
        std::vector<std::string> texts;
        for (qsizetype i = static_cast<qsizetype>(from); i < lines.size(); ++i) {
            const int tab = lines[i].indexOf('\t');
            texts.push_back(lines[i].mid(tab + 1).toStdString());
        }
        return texts;
    }
    static size_t LogCount(const MainWindow* window) {
        return static_cast<size_t>(window->logPage()->Lines().size());
    }

    static uint32_t ClockMs() { return clockMs_; }

    static inline uint32_t clockMs_ = 0;
};

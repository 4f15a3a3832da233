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
#include "pvsim.h"
#include "shell/log_page.h"
#include "shell/main_window.h"
#include "shell/message_sink.h"
#include "shell/settings_store.h"

// A bench folder per test (the working directory), the default simulated bench answering at
// once, an empty settings store, messages collected instead of shown, and the link's clock in
// the test's hands: every look at it moves it on by a millisecond, so a reply time-out runs
// through its 5,000 ms in a few thousand polls instead of waiting for them.
class ReliabilityFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        oldDirectory_ = fs::current_path();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            c = c == '/' ? '_' : c;  // parameterised tests
        }
        dir_ =
            fs::temp_directory_path() / ("reliability_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        pvsim_reply_timing(0);
        pvsim_reset();
        Settings()->clear();
        clockMs_ = 0;
        LinkClock::SetTickSource([] { return ++clockMs_; });
        LinkClock::SetSleep([](int ms) { clockMs_ += static_cast<uint32_t>(ms); });
    }

    void TearDown() override {
        std::vector<MainWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainWindow*>(widget)) {
                windows.push_back(window);
            }
        }
        for (MainWindow* window : windows) {
            delete window;
        }
        Drain();
        LinkClock::SetTickSource(nullptr);
        LinkClock::SetSleep(nullptr);
        pvsim_reset();
        std::filesystem::current_path(oldDirectory_);
        std::filesystem::remove_all(dir_);
    }

    static std::unique_ptr<QSettings> Settings() {
        auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    "ORV PVTool", SettingsStore::ApplicationName());
        settings->beginGroup("Settings");
        return settings;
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

    MessageSink Collect() {
        return [this](const std::string& text) { messages_.push_back(text); };
    }

    static void Drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static MainWindow* WindowOfSlot(int slot) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(widget);
            if (window != nullptr && window->HasWindow() && window->slot() == slot) {
                return window;
            }
        }
        return nullptr;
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
    std::filesystem::path oldDirectory_;
    std::filesystem::path dir_;
    std::vector<std::string> messages_;
};

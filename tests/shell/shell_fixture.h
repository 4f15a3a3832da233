#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "files/ini_file.h"
#include "shell/main_window.h"
#include "shell/owner_window.h"
#include "shell/settings_store.h"
#include "sim/pvsim.h"

// A bench folder per test: the working directory is a fresh temporary folder, the simulated
// bench is back at its default (PV9142 at 0x2C, PV9146 at 0x2E) and answers at once, the
// settings store (kept in Qt's test location) is empty, and messages are collected instead of
// shown.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        oldDirectory_ = fs::current_path();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            c = c == '/' ? '_' : c;  // a parameterised test's, one folder all the same
        }
        dir_ =
            fs::temp_directory_path() / ("shell_test_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        pvsim_reply_timing(0);
        pvsim_reset();
        Settings()->clear();
    }

    void TearDown() override {
        // Windows first, then deleted: a window takes its own top-level children (the pop-up
        // lists of its drop-down boxes) with it.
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
        std::filesystem::current_path(oldDirectory_);
        std::filesystem::remove_all(dir_);
    }

    // The store as the program opens it.
    static std::unique_ptr<QSettings> Settings() {
        auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                    "ORV PVTool", SettingsStore::ApplicationName());
        settings->beginGroup("Settings");
        return settings;
    }

    void WriteIni(const std::string& text) {
        std::ofstream(dir_ / "PVTool.ini", std::ios::trunc) << text;
    }

    MessageSink Collect() {
        return [this](const std::string& text) { messages_.push_back(text); };
    }

    // Delivers posted events, deferred deletes included.
    static void Drain() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static std::vector<MainWindow*> OpenWindows() {
        std::vector<MainWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(widget);
            if (window != nullptr && window->HasWindow()) {
                windows.push_back(window);
            }
        }
        return windows;
    }

    static MainWindow* WindowOfSlot(int slot) {
        for (MainWindow* window : OpenWindows()) {
            if (window->slot() == slot) {
                return window;
            }
        }
        return nullptr;
    }

    std::filesystem::path oldDirectory_;
    std::filesystem::path dir_;
    std::vector<std::string> messages_;
};

// One chip window of slot 0 on the bench folder's PVTool.ini, which SetUp of the test writes
// before it calls UseIni.
class ChipWindowFixture : public ShellFixture {
protected:
    void TearDown() override {
        ShellFixture::TearDown();
        delete owner_.data();
    }

    void UseIni() { ini_.SetPath((dir_ / "PVTool.ini").c_str()); }

    MainWindow* Open() {
        auto* window = new MainWindow(ini_, 0, owner_, Collect());
        EXPECT_TRUE(window->HasWindow());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    IniFile ini_;
    QPointer<OwnerWindow> owner_ = new OwnerWindow;
};

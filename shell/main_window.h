#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <cstdint>

#include "chip/chip_device.h"
#include "shell/message_sink.h"
#include "shell/owner_window.h"
#include "ui/growing_places.h"
#include "ui/log_route.h"

class IniFile;
class LogPage;
class QPushButton;
class RegMemPage;
class RegistersPage;
class ScanPage;
class TabPageHost;

// The window of one chip slot. It opens the slot's chip first and exists as a window only when
// that worked; it then shows the chip's pages in a tab host, logs what it found, and opens
// where and as large as it was last closed. It opens at the size of its default layout, which
// is also its least; made larger, the tab host and its pages take the room. Neither Enter nor
// Escape closes it: only "Cancel" or the close box do. After a failed chip access "Reconnect" opens
// the adapter and the chip again. A closed window deletes itself, closing its chip. It is the log
// route of the pages it creates.
class MainWindow : public QWidget, public LogRoute {
    Q_OBJECT

public:
    // Control ids.
    static constexpr int kTabControlId = 1023;
    static constexpr int kCancelId = 2;
    static constexpr int kReconnectId = 1024;

    // Shows a failure through messages and stays without a window when the slot's address is
    // missing or its chip does not open; the caller then deletes the object.
    MainWindow(IniFile& ini, int slot, OwnerWindow* owner, MessageSink messages);
    ~MainWindow() override;

    bool HasWindow() const { return hasWindow_; }
    int slot() const { return slot_; }
    int32_t slaveAddress() const { return slaveAddress_; }
    ChipDevice& chip() { return chip_; }
    TabPageHost* tabHost() const { return host_; }
    LogPage* logPage() const { return logPage_; }
    RegMemPage* regMemPage() const { return regMemPage_; }
    ScanPage* scanPage() const { return scanPage_; }
    // The "Registers" page; nullptr for a chip without a register map.
    RegistersPage* registersPage() const { return registersPage_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* reconnectButton() const { return reconnect_; }

    // "Reconnect": closes this window's connection, then searches and opens the adapter and
    // the chip again as at start-up, logging what start-up logs. The pages keep what they
    // show and a running scan goes on. The button is enabled by a failure line in the log
    // and stays so until a reconnect succeeds.
    void Reconnect();

    // A line on this window's "Msg" page; nothing before the page exists.
    void AddLine(const std::string& text) override;
    void DeviceFailed() override;
    void AddRepeatableLine(const std::string& text) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool ReadSlaveAddress();
    void InitWindow();
    void RestorePosition();
    void SavePosition();
    // The size (and whether maximised) saved with the position; the default size is the least.
    void RestoreSize();
    // The frame's offset from the client area as last seen in the normal state: a window
    // manager may draw a maximised window's frame without its border.
    QPoint normalFrameOffset_;
    bool normalFrameSeen_ = false;
    void NoteNormalFrame();
    void ReportFoundDevice();
    // A Reconnect (of this window, self, or of another) opened the shared adapter anew: the
    // scan takes a fresh phase, and another window whose chip answers again is no longer
    // offered a Reconnect.
    void AfterAdapterReopened(bool self);

    TabPageHost* host_ = nullptr;
    QIcon icon_;
    LogPage* logPage_ = nullptr;
    RegMemPage* regMemPage_ = nullptr;
    ScanPage* scanPage_ = nullptr;
    RegistersPage* registersPage_ = nullptr;
    int slot_;
    int32_t slaveAddress_ = -1;
    ChipDevice chip_;
    IniFile& ini_;
    QPointer<OwnerWindow> owner_;
    MessageSink messages_;
    QPushButton* cancel_ = nullptr;
    QPushButton* reconnect_ = nullptr;
    GrowingPlaces places_;
    bool hasWindow_ = false;
    bool closed_ = false;
};

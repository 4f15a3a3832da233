#include "shell/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "chip/open_failure.h"
#include "files/ini_file.h"
#include "link/conn_interface.h"
#include "link/format_text.h"
#include "link/ftd2xx_binding.h"
#include "regedit/reg_mem_page.h"
#include "regedit/registers_page.h"
#include "regedit/startup_reg_loader.h"
#include "scan/scan_page.h"
#include "shell/app_icon.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "shell/settings_store.h"
#include "shell/startup_check.h"
#include "shell/window_placement.h"
#include "ui/accessible_role.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_units.h"
#include "ui/tab_page_host.h"

namespace {

constexpr int kWindowWidth = 440;
constexpr int kWindowHeight = 333;
constexpr ControlSpec kControls[] = {
    {MainWindow::kTabControlId, ControlKind::Custom, nullptr, 7, 7, 426, 302},
    {MainWindow::kCancelId, ControlKind::PushButton, "Cancel", 383, 312, 50, 14},
    // Beside "Cancel", in the strip under the tab control that holds nothing else.
    {MainWindow::kReconnectId, ControlKind::PushButton, "Reconnect", 328, 312, 50, 14},
};

// The chip ID's two bytes, read to see whether a chip answers.
constexpr int kChipIdRegister = 0xFD;

// The keys of the window's size, beside those of its position.
std::string SizeKey(int slot, const char* suffix) {
    return PositionKeyStem(slot) + suffix;
}

// The scan page's settings, in the per-user store.
ScanSettings StoreSettings() {
    return {[](const std::string& key, int defaultValue) {
                return SettingsStore().GetInt(key.c_str(), defaultValue);
            },
            [](const std::string& key, int value) { SettingsStore().SetInt(key.c_str(), value); }};
}

}  // namespace

MainWindow::MainWindow(IniFile& ini, int slot, OwnerWindow* owner, MessageSink messages)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
      icon_(AppIcon()),
      slot_(slot),
      ini_(ini),
      owner_(owner),
      messages_(std::move(messages)) {
    // A frame of its own to AT-SPI, as it has its own taskbar button, not a filler.
    SetAccessibleRole(staticMetaObject.className(), QAccessible::Window);
    if (!ReadSlaveAddress()) {
        return;
    }
    // Only the low byte goes to the chip; a failure shows the value as configured.
    if (chip_.Open(FAMILY_PV914X, static_cast<uint8_t>(slaveAddress_ & 0xFF)) == 0) {
        const std::string reason = chip_.GetErrorText();
        messages_(ChipOpenFailureText(static_cast<unsigned>(slaveAddress_), reason,
                                      chip_.GetErrorKind(), true));
        return;
    }
    InitWindow();
    hasWindow_ = true;
    setAttribute(Qt::WA_DeleteOnClose);
    if (owner_ != nullptr) {
        QCoreApplication::postEvent(owner_, new QEvent(WM_MAINWND_ADDED));
    }
    show();
}

MainWindow::~MainWindow() {
    // The chip closes before the pages go, as they hold references to it.
    chip_.Close();
    delete host_;
}

bool MainWindow::ReadSlaveAddress() {
    const int slot = slot_ == 1 ? 1 : 0;
    slaveAddress_ = ReadSlotAddress(ini_, slot);
    if (slaveAddress_ == -1) {
        messages_(SlotKeyName(slot) + " not found in INI.");
        return false;
    }
    return true;
}

void MainWindow::InitWindow() {
    setWindowTitle(QStringLiteral("ORV PVTool"));
    setFont(DialogUnits::DialogFont());
    const DialogUnits units(font());
    setMinimumSize(units.ToPixels(kWindowWidth, kWindowHeight));
    resize(minimumSize());

    host_ = new TabPageHost(this);
    DialogUnits::SetControlId(host_, kTabControlId);
    units.Place(host_, kControls[0]);
    cancel_ = static_cast<QPushButton*>(units.Create(this, kControls[1]));
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    reconnect_ = static_cast<QPushButton*>(units.Create(this, kControls[2]));
    reconnect_->setEnabled(false);
    reconnect_->setAutoDefault(false);
    connect(reconnect_, &QPushButton::clicked, this, &MainWindow::Reconnect);
    // Tab in reading order: "Reconnect" stands left of "Cancel".
    QWidget::setTabOrder(reconnect_, cancel_);

    setWindowIcon(icon_);
    RestorePosition();

    logPage_ = new LogPage(host_);
    host_->AddPage(logPage_, QStringLiteral("Msg"));
    ReportFoundDevice();

    regMemPage_ = new RegMemPage(chip_, this, messages_, host_);
    host_->AddPage(regMemPage_, QStringLiteral("Reg/Mem"));

    scanPage_ = new ScanPage(chip_, this, StoreSettings(), messages_, host_);
    host_->AddPage(scanPage_, QStringLiteral("SNR"));

    // The registers by name, for a chip with a register map; its edits take the path of
    // "Reg/Mem"'s, into the same journal, marked on the scan's chart.
    if (regMemPage_->registerMap() != nullptr) {
        UserWriteRoute route{&chip_, this, &regMemPage_->journal(),
                             [this] { scanPage_->MarkRegisterWrite("edit"); }};
        registersPage_ = new RegistersPage(chip_, regMemPage_->registerMap(), std::move(route),
                                           messages_, host_);
        host_->AddPage(registersPage_, QStringLiteral("Registers"));
    }

    host_->LayoutPages(nullptr, true);
    // Everything as the default layout has it: the room a larger window gives goes from here.
    places_.Add(host_, GrowingPlaces::kFills);
    places_.Add(cancel_, GrowingPlaces::kFollowsCorner);
    places_.Add(reconnect_, GrowingPlaces::kFollowsCorner);
    places_.TakeDefaults(size());
    regMemPage_->TakeDefaultLayout();
    scanPage_->TakeDefaultLayout();
    RestoreSize();

    // Registers written from "Reg/Mem" are marked on the running scan's chart.
    regMemPage_->SetOnRegisterWrite(
        [this](const char* origin) { scanPage_->MarkRegisterWrite(origin); });

    // Once every page exists: the slot's [LoadReg0] or [LoadReg1] values.
    LoadStartupRegisters(ini_, slot_, chip_, this, &regMemPage_->journal());

    logPage_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::AddLine(const std::string& text) {
    if (logPage_ != nullptr) {
        logPage_->AddLine(text);
    }
}

void MainWindow::DeviceFailed() {
    // The chip or the adapter may have stopped answering.
    if (reconnect_ != nullptr) {
        reconnect_->setEnabled(true);
    }
}

void MainWindow::AddRepeatableLine(const std::string& text) {
    // A repeat is only counted; anything else is a line like any other.
    if (logPage_ == nullptr || !logPage_->FoldRepeat(text)) {
        AddLine(text);
    }
}

void MainWindow::Reconnect() {
    chip_.Close();
    // Another window's connection may keep an adapter open that is gone; it is opened again
    // for both, and this chip's connection then joins it.
    const uint8_t slave = static_cast<uint8_t>(slaveAddress_ & 0xFF);
    if (I2cRecoverAdapter() == 0 || chip_.Open(FAMILY_PV914X, slave) == 0) {
        const std::string reason = chip_.GetErrorText();
        const bool device = chip_.GetErrorIsDevice();
        // The message box's blank line between the two parts would be an empty log line.
        LogErrorToMainWindow(
            this,
            WithoutLineEnds(ChipOpenFailureText(static_cast<unsigned>(slaveAddress_), reason,
                                                chip_.GetErrorKind(), false)),
            device);
        return;
    }
    ReportFoundDevice();
    reconnect_->setEnabled(false);
    // Every chip window on the adapter: this one and the others the reopened adapter serves.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget);
            window != nullptr && window->hasWindow_) {
            window->AfterAdapterReopened(window == this);
        }
    }
}

void MainWindow::AfterAdapterReopened(bool self) {
    scanPage_->RestartTimerAfterReconnect();
    if (self || reconnect_ == nullptr || !reconnect_->isEnabled() || chip_.conn == nullptr) {
        return;
    }
    // Its chip's ID read through the reopened adapter: answered, there is nothing to reconnect.
    uint8_t id[2] = {};
    if (chip_.ReadRegisters(kChipIdRegister, id, 2) != 0) {
        reconnect_->setEnabled(false);
    } else {
        chip_.GetErrorText();  // the failure stays offered as before; its text is not shown
    }
}

void MainWindow::ReportFoundDevice() {
    const std::string link = FormatText("I2C 0x%02X", chip_.SlaveAddress());
    logPage_->AddLine(FormatText("Found device %X, %s", chip_.chipId, link.c_str()));
    logPage_->AddLine("Disable sleep mode OK");
}

void MainWindow::RestorePosition() {
    // A Wayland compositor places windows itself and keeps their positions from the program,
    // so there is nothing to restore.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    const SettingsStore settings;
    const int savedX = settings.GetInt(PositionLeftKey(slot_).c_str(), -1);
    const int savedY = settings.GetInt(PositionTopKey(slot_).c_str(), -1);
    // Where a new window opens: the middle of the primary screen's free area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 0, 0);
    const int left0 = free.x() + qMax(0, (free.width() - width()) / 2);
    const int top0 = free.y() + qMax(0, (free.height() - height()) / 2);
    // A position saved on a screen that is gone now (a monitor unplugged) is not used.
    std::vector<ScreenRect> screens;
    for (const QScreen* each : QGuiApplication::screens()) {
        const QRect r = each->geometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    const WindowPoint target =
        ChooseWindowPosition(savedX, savedY, left0, top0, width(), height(), screens, slot_);
    move(target.x, target.y);
}

void MainWindow::SavePosition() {
    SettingsStore settings;
    // A maximised (or full-screen) window keeps the place and size it goes back to: its normal
    // geometry, which is the client area's, moved by the frame as pos() is.
    const bool maximised = isMaximized();
    const bool normalState = (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
    const QPoint frame =
        normalFrameSeen_ ? normalFrameOffset_ : geometry().topLeft() - frameGeometry().topLeft();
    const QPoint place = normalState ? pos() : normalGeometry().topLeft() - frame;
    settings.SetInt(PositionLeftKey(slot_).c_str(), place.x());
    settings.SetInt(PositionTopKey(slot_).c_str(), place.y());
    const QSize normal = normalState ? size() : normalGeometry().size();
    settings.SetInt(SizeKey(slot_, "-width").c_str(), normal.width());
    settings.SetInt(SizeKey(slot_, "-height").c_str(), normal.height());
    settings.SetInt(SizeKey(slot_, "-maximized").c_str(), maximised ? 1 : 0);
}

void MainWindow::RestoreSize() {
    const SettingsStore settings;
    const int w = settings.GetInt(SizeKey(slot_, "-width").c_str(), -1);
    const int h = settings.GetInt(SizeKey(slot_, "-height").c_str(), -1);
    QSize target = QSize(w, h).expandedTo(minimumSize());
    // No larger than the screen it opens on.
    if (const QScreen* screen = QGuiApplication::screenAt(geometry().center())) {
        target = target.boundedTo(screen->availableGeometry().size()).expandedTo(minimumSize());
    }
    if (target != size()) {
        resize(target);
    }
    if (settings.GetInt(SizeKey(slot_, "-maximized").c_str(), 0) == 1) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void MainWindow::NoteNormalFrame() {
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0 && isVisible()) {
        normalFrameOffset_ = geometry().topLeft() - frameGeometry().topLeft();
        normalFrameSeen_ = true;
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    NoteNormalFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    NoteNormalFrame();
    if (places_.HasDefaults()) {
        places_.Apply(size());
        host_->LayoutPages(nullptr, true);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (hasWindow_ && !closed_) {
        closed_ = true;
        SavePosition();
        if (owner_ != nullptr) {
            QCoreApplication::postEvent(owner_, new QEvent(WM_MAINWND_CLOSED));
        }
    }
    event->accept();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Whatever an inner control leaves of Enter and Escape ends here, so neither closes the
    // window nor presses a button.
    if (!SwallowDialogKeys(event)) {
        QWidget::keyPressEvent(event);
    }
}

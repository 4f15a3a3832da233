#include "shell/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "files/ini_file.h"
#include "link/format_text.h"
#include "regedit/reg_mem_page.h"
#include "regedit/startup_reg_loader.h"
#include "scan/scan_page.h"
#include "shell/app_icon.h"
#include "shell/log_page.h"
#include "shell/owner_window.h"
#include "shell/settings_store.h"
#include "shell/startup_check.h"
#include "shell/window_placement.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_units.h"
#include "ui/tab_page_host.h"

namespace {

constexpr int kWindowWidth = 440;
constexpr int kWindowHeight = 333;
constexpr ControlSpec kControls[] = {
    {MainWindow::kTabControlId, ControlKind::Custom, nullptr, 7, 7, 426, 302},
    {MainWindow::kCancelId, ControlKind::PushButton, "Cancel", 383, 312, 50, 14},
};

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
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      icon_(AppIcon()),
      slot_(slot),
      ini_(ini),
      owner_(owner),
      messages_(std::move(messages)) {
    if (!ReadSlaveAddress()) {
        return;
    }
    // Only the low byte goes to the chip; a failure shows the value as configured.
    if (chip_.Open(FAMILY_PV914X, static_cast<uint8_t>(slaveAddress_ & 0xFF)) == 0) {
        const char* reason = chip_.GetErrorText();
        messages_(FormatText("Failed to open PV for I2C addr 0x%X\n\n%s",
                             static_cast<unsigned>(slaveAddress_), reason));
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
    setFixedSize(units.ToPixels(kWindowWidth, kWindowHeight));

    host_ = new TabPageHost(this);
    DialogUnits::SetControlId(host_, kTabControlId);
    units.Place(host_, kControls[0]);
    cancel_ = static_cast<QPushButton*>(units.Create(this, kControls[1]));
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);

    setWindowIcon(icon_);
    RestorePosition();

    logPage_ = new LogPage(host_);
    host_->AddPage(logPage_, QStringLiteral("Msg"));
    ReportFoundDevice();

    regMemPage_ = new RegMemPage(chip_, this, messages_, host_);
    host_->AddPage(regMemPage_, QStringLiteral("Reg/Mem"));

    scanPage_ = new ScanPage(chip_, this, StoreSettings(), messages_, host_);
    host_->AddPage(scanPage_, QStringLiteral("SNR"));

    host_->LayoutPages(nullptr, true);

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
    settings.SetInt(PositionLeftKey(slot_).c_str(), pos().x());
    settings.SetInt(PositionTopKey(slot_).c_str(), pos().y());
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

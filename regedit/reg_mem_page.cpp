#include "regedit/reg_mem_page.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QTabBar>

#include "chip/chip_device.h"
#include "link/format_text.h"
#include "regedit/reg_dump_file.h"
#include "regedit/reg_page_wnd.h"
#include "regedit/reg_section_loader.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_units.h"
#include "ui/log_route.h"
#include "ui/tab_page_host.h"

namespace {

constexpr int kPageWidth = 401;
constexpr int kPageHeight = 261;
constexpr ControlSpec kControls[] = {
    {RegMemPage::kPageTabsId, ControlKind::Custom, nullptr, 6, 7, 386, 221},
    {RegMemPage::kSaveAllId, ControlKind::PushButton, "Save all reg...", 6, 240, 50, 14},
    {RegMemPage::kLoadAllId, ControlKind::PushButton, "Load all reg...", 62, 240, 50, 14},
    {RegMemPage::kLoadIniId, ControlKind::PushButton, "Load reg from ini ...", 118, 240, 70, 14},
};

const QString kDumpFilter = QStringLiteral("pvreg Files (*.pvreg);;All Files (*)");
const QString kDumpSuffix = QStringLiteral("pvreg");
const FileRequest kOpenDump{FileRequest::Open, kDumpFilter, kDumpSuffix, {}};
const FileRequest kOpenIni{FileRequest::Open,
                           QStringLiteral("ini Files (*.ini);;All Files (*)"),
                           QStringLiteral("ini"),
                           {}};

// A chosen path as the log and the file functions take it: absolute, in the platform's
// separators, in the local 8-bit encoding.
std::string FullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toLocal8Bit().toStdString();
}

}  // namespace

RegMemPage::RegMemPage(ChipDevice& chip, LogRoute* log, MessageCallback messages, QWidget* parent,
                       FileChooser chooser)
    : QWidget(parent),
      chip_(chip),
      log_(log),
      messages_(std::move(messages)),
      chooser_(std::move(chooser)) {
    setFont(DialogUnits::DialogFont());
    const DialogUnits units(font());
    resize(units.ToPixels(kPageWidth, kPageHeight));

    pageTabs_ = new TabPageHost(this);
    DialogUnits::SetControlId(pageTabs_, kPageTabsId);
    units.Place(pageTabs_, kControls[0]);
    for (int i = 1; i < 4; ++i) {
        units.Create(this, kControls[i]);
    }
    connect(static_cast<QPushButton*>(DialogUnits::FindControl(this, kSaveAllId)),
            &QPushButton::clicked, this, &RegMemPage::saveAllRegs);
    connect(static_cast<QPushButton*>(DialogUnits::FindControl(this, kLoadAllId)),
            &QPushButton::clicked, this, &RegMemPage::loadAllRegs);
    connect(static_cast<QPushButton*>(DialogUnits::FindControl(this, kLoadIniId)),
            &QPushButton::clicked, this, &RegMemPage::loadRegsFromIni);

    BuildPages();
}

RegMemPage::~RegMemPage() {
    // The tab host goes with the widget base, after this object: removing its tabs then must
    // not reach a page that no longer is one.
    disconnect(pageTabs_->tabBar(), nullptr, this, nullptr);
}

void RegMemPage::BuildPages() {
    pageDescs_ = pagesForChip(chip_.chipId);
    for (const RegPageDesc& desc : pageDescs_) {
        auto* page = new RegPageWnd(chip_, log_, messages_, pageTabs_);
        page->setupPage(desc);
        pageTabs_->AddPage(page, QString::fromLatin1(desc.name));
    }
    pageTabs_->LayoutPages(nullptr, true);
    if (RegPageWnd* page = currentRegPage()) {
        page->refreshPage();
    }
    // Connected only now: adding the first tab selects it, which is no change to refresh on.
    connect(pageTabs_->tabBar(), &QTabBar::currentChanged, this, &RegMemPage::OnPageSelected);
    connect(&timer_, &QTimer::timeout, this, &RegMemPage::OnRefreshTimer);
    timer_.start(kRefreshMs);
}

RegPageWnd* RegMemPage::regPage(int index) const {
    return qobject_cast<RegPageWnd*>(pageTabs_->page(index));
}

RegPageWnd* RegMemPage::currentRegPage() const {
    return regPage(pageTabs_->tabBar()->currentIndex());
}

void RegMemPage::OnPageSelected() {
    if (RegPageWnd* page = currentRegPage()) {
        page->refreshPage();
    }
}

void RegMemPage::OnRefreshTimer() {
    if (!isVisible()) {
        return;
    }
    if (RegPageWnd* page = currentRegPage()) {
        page->refreshPage();
    }
}

void RegMemPage::saveAllRegs() {
    const FileRequest request{FileRequest::Save, kDumpFilter, kDumpSuffix,
                              QString::asprintf("PV%04X", static_cast<unsigned>(chip_.chipId))};
    const QString chosen = chooser_(this, request);
    if (chosen.isEmpty()) {
        return;
    }
    // The registers first, and the file replaced only once the whole image is written: a chip
    // that stops answering, or a failing write, leaves an existing dump as it was.
    RegImage image{};
    if (ReadChipImage(chip_, image) == 0) {
        messages_(chip_.GetErrorText());
        return;
    }
    QSaveFile file(chosen);
    if (!file.open(QIODevice::WriteOnly)) {
        messages_("Create file failed");
        return;
    }
    if (file.write(reinterpret_cast<const char*>(image.data()), kRegImageSize) != kRegImageSize ||
        !file.commit()) {
        file.cancelWriting();
        messages_("Failed to write file.");
        return;
    }
    LogToMainWindow(log_, "Save all reg OK to " + FullPath(chosen));
    messages_("Save all reg OK.");
}

void RegMemPage::SetOnRegisterWrite(RegisterWriteHook hook) {
    onRegisterWrite_ = std::move(hook);
    for (int i = 0; RegPageWnd* page = regPage(i); ++i) {
        page->SetOnRegisterWrite([this] {
            if (onRegisterWrite_) {
                onRegisterWrite_("edit");
            }
        });
    }
}

namespace {

// A load's closing message comes last in every path; it is held back until the writes have
// been reported, so they are not reported only once the user has closed the message.
class HeldMessages {
public:
    MessageCallback Callback() {
        return [this](const std::string& text) { texts_.push_back(text); };
    }
    void Show(const MessageCallback& messages) const {
        for (const std::string& text : texts_) {
            messages(text);
        }
    }

private:
    std::vector<std::string> texts_;
};

}  // namespace

void RegMemPage::loadAllRegs() {
    const QString chosen = chooser_(this, kOpenDump);
    if (!chosen.isEmpty()) {
        HeldMessages held;
        if (LoadDumpFile(chip_, FullPath(chosen), log_, held.Callback()) != 0 && onRegisterWrite_) {
            onRegisterWrite_("dump load");
        }
        held.Show(messages_);
    }
}

void RegMemPage::loadRegsFromIni() {
    const QString chosen = chooser_(this, kOpenIni);
    if (!chosen.isEmpty()) {
        HeldMessages held;
        if (LoadRegSection(chip_, FullPath(chosen), log_, held.Callback()) > 0 &&
            onRegisterWrite_) {
            onRegisterWrite_("INI load");
        }
        held.Show(messages_);
    }
}

void RegMemPage::keyPressEvent(QKeyEvent* event) {
    if (!SwallowDialogKeys(event)) {
        QWidget::keyPressEvent(event);
    }
}

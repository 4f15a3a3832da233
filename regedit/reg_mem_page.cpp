#include "regedit/reg_mem_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <string_view>
#include <vector>

#include "chip/chip_device.h"
#include "files/replace_file.h"
#include "link/format_text.h"
#include "regedit/held_load.h"
#include "regedit/reg_compare.h"
#include "regedit/reg_compare_dlg.h"
#include "regedit/reg_dump_file.h"
#include "regedit/reg_fields_panel.h"
#include "regedit/reg_map_reader.h"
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
    {RegMemPage::kExportWritesId, ControlKind::PushButton, "Export writes...", 194, 240, 60, 14},
    {RegMemPage::kCompareId, ControlKind::PushButton, "Compare with dump...", 260, 240, 80, 14},
};

const QString kDumpFilter = QStringLiteral("pvreg Files (*.pvreg);;All Files (*)");
const QString kDumpSuffix = QStringLiteral("pvreg");
const FileRequest kOpenDump{FileRequest::Open, kDumpFilter, kDumpSuffix, {}};
const QString kIniFilter = QStringLiteral("ini Files (*.ini);;All Files (*)");
const QString kIniSuffix = QStringLiteral("ini");
const FileRequest kOpenIni{FileRequest::Open, kIniFilter, kIniSuffix, {}};

// A chosen path as the log and the file functions take it: absolute, in the platform's
// separators, in the local 8-bit encoding.
std::string FullPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toLocal8Bit().toStdString();
}

// Replaces the file with the bytes only once all of them are written, so a failure leaves an
// existing file as it was; a name that was free when chosen is never replaced, but numbered
// past a file saved meanwhile. Tells the user what failed, and logs why; *saved gets the name
// taken, as the log shows it.
bool SaveWhole(const QString& path, std::string_view bytes, const MessageCallback& messages,
               LogRoute* log, std::string* saved) {
    std::vector<FileToWrite> files{{QFile::encodeName(path).toStdString(), bytes}};
    std::string reason;
    const FileWriteStatus status = SaveChosenFiles(&files, nullptr, &reason);
    if (status != FileWriteStatus::Ok) {
        LogErrorToMainWindow(log, reason);
        messages(FileWriteStatusText(status));
        return false;
    }
    *saved = FullPath(QFile::decodeName(QByteArray::fromStdString(files[0].path)));
    return true;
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
    for (size_t i = 1; i < std::size(kControls); ++i) {
        units.Create(this, kControls[i]);
    }
    connect(Control<QPushButton>(this, kSaveAllId), &QPushButton::clicked, this,
            &RegMemPage::saveAllRegs);
    connect(Control<QPushButton>(this, kLoadAllId), &QPushButton::clicked, this,
            &RegMemPage::loadAllRegs);
    connect(Control<QPushButton>(this, kLoadIniId), &QPushButton::clicked, this,
            &RegMemPage::loadRegsFromIni);
    connect(Control<QPushButton>(this, kExportWritesId), &QPushButton::clicked, this,
            &RegMemPage::ExportWrites);
    connect(Control<QPushButton>(this, kCompareId), &QPushButton::clicked, this,
            &RegMemPage::CompareWithDump);

    BuildPages();

    // The names of the chip's registers where it has a map; without one the page is as before.
    fieldsPanel_ = new RegFieldsPanel(this);
    for (int i = 0; RegPageWnd* page = regPage(i); ++i) {
        fieldsPanel_->WatchPage(page);
    }
    fieldsPanel_->ShowPage(currentRegPage());
    connect(fieldsPanel_, &RegFieldsPanel::heightWanted, this, &RegMemPage::MakeFieldRoom);
    map_ = LoadChipMap(chip_.chipId, DefaultMapFolders(), log_);
    fieldsPanel_->SetRegisterMap(map_);
}

void RegMemPage::MakeFieldRoom() {
    std::vector<QWidget*> below;  // the buttons under the register pages
    int bottom = 0;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != pageTabs_ && child != fieldsPanel_ && !child->isWindow() &&
            child->y() > pageTabs_->geometry().bottom()) {
            below.push_back(child);
            bottom = std::max(bottom, child->geometry().bottom() + 1);
        }
    }
    if (below.empty()) {
        return;
    }
    // The strip under the buttons with no room made (the panel stands 2 pixels below them and
    // ends 2 above the page's edge); the pages keep at least half their height.
    const int strip = height() - (bottom + fieldRoom_) - 4;
    const int pages = pageTabs_->height() + fieldRoom_;
    const int room = std::clamp(
        !fieldsPanel_->isHidden() ? fieldsPanel_->wantedHeight() - strip : 0, 0, pages / 2);
    const int move = room - fieldRoom_;
    if (move == 0) {
        return;
    }
    fieldRoom_ = room;
    pageTabs_->resize(pageTabs_->width(), pageTabs_->height() - move);
    for (QWidget* child : below) {
        child->move(child->x(), child->y() - move);
    }
    pageTabs_->LayoutPages(nullptr, true);
}

RegMemPage::~RegMemPage() {
    // The fields panel watches the register pages: it goes before they do.
    delete fieldsPanel_;
    // The tab host goes with the widget base, after this object: removing its tabs then must
    // not reach a page that no longer is one.
    disconnect(pageTabs_->tabBar(), nullptr, this, nullptr);
    // The list goes with the widget base too, and its end must not reach the pages either.
    if (compareView_ != nullptr) {
        disconnect(compareView_, nullptr, this, nullptr);
        delete compareView_;
    }
}

void RegMemPage::BuildPages() {
    pageDescs_ = pagesForChip(chip_.chipId);
    for (const RegPageDesc& desc : pageDescs_) {
        auto* page = new RegPageWnd(chip_, log_, messages_, pageTabs_, &journal_);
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

void RegMemPage::TakeDefaultLayout() {
    if (!places_.HasDefaults()) {
        const QRect tabs = pageTabs_->geometry();
        places_.Add(pageTabs_, GrowingPlaces::kFills);
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The fields panel places itself under the buttons wherever they go.
            if (child == pageTabs_ || child == fieldsPanel_ || child->isWindow()) {
                continue;
            }
            if (child->geometry().top() > tabs.bottom()) {
                places_.Add(child, GrowingPlaces::kFollowsBottom);
            } else if (child->geometry().left() > tabs.right()) {
                places_.Add(child, {1, 0, 1, 1});  // beside the grid, as tall as it
            }
        }
    }
    places_.TakeDefaults(size());
}

void RegMemPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (places_.HasDefaults()) {
        places_.Apply(size());  // where no room for the fields is made
        fieldRoom_ = 0;
        pageTabs_->LayoutPages(nullptr, true);
    }
    if (fieldsPanel_ != nullptr) {
        MakeFieldRoom();
    }
}

RegPageWnd* RegMemPage::regPage(int index) const {
    return qobject_cast<RegPageWnd*>(pageTabs_->page(index));
}

RegPageWnd* RegMemPage::currentRegPage() const {
    return regPage(pageTabs_->tabBar()->currentIndex());
}

void RegMemPage::OnPageSelected() {
    if (fieldsPanel_ != nullptr) {
        fieldsPanel_->ShowPage(currentRegPage());
    }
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
    std::string saved;
    if (!SaveWhole(chosen,
                   std::string_view(reinterpret_cast<const char*>(image.data()), kRegImageSize),
                   messages_, log_, &saved)) {
        return;
    }
    LogToMainWindow(log_, "Save all reg OK to " + saved);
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

void RegMemPage::ReportWrites(std::size_t journalBefore, const char* origin) {
    if (journal_.entries().size() > journalBefore && onRegisterWrite_) {
        onRegisterWrite_(origin);
    }
}

void RegMemPage::RunLoad(RegisterLoad load, const FileRequest& request, const char* origin) {
    const QString chosen = chooser_(this, request);
    if (chosen.isEmpty()) {
        return;
    }
    // A load's closing message comes last in every path; it is held back until the writes have
    // been reported, so they are not reported only once the user has closed the message.
    const std::size_t before = journal_.entries().size();
    const HeldLoad held = RunHeldLoad(load, chip_, FullPath(chosen), log_, &journal_);
    ReportWrites(before, origin);
    for (const std::string& text : held.messages) {
        messages_(text);
    }
}

void RegMemPage::loadAllRegs() {
    RunLoad(LoadDumpFile, kOpenDump, "dump load");
}

void RegMemPage::loadRegsFromIni() {
    RunLoad(LoadRegSection, kOpenIni, "INI load");
}

namespace {

bool AskUnconfirmed(QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QStringLiteral("Some writes were sent, but the adapter failed before the chip "
                                   "confirmed them: the chip may hold them or not.\n\n"
                                   "Export them as registers to write again (Yes), or as "
                                   "comments (No)?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

void RegMemPage::ExportWrites() {
    if (journal_.empty()) {
        messages_("No register writes to export.");
        return;
    }
    const unsigned chipId = chip_.chipId;
    const FileRequest request{FileRequest::Save, kIniFilter, kIniSuffix,
                              QString::asprintf("PV%04X_writes", chipId)};
    const QString chosen = chooser_(this, request);
    if (chosen.isEmpty()) {
        return;
    }
    bool unconfirmedAsKeys = true;
    if (journal_.HasUnconfirmed()) {
        unconfirmedAsKeys = unconfirmedChoice_ ? unconfirmedChoice_(this) : AskUnconfirmed(this);
    }
    const std::string text = journal_.ExportLoadReg(
        FormatText("Register writes of PV%04X at I2C 0x%02X", chipId, chip_.SlaveAddress()),
        unconfirmedAsKeys);
    std::string saved;
    if (!SaveWhole(chosen, text, messages_, log_, &saved)) {
        return;
    }
    LogToMainWindow(log_, "Export writes OK to " + saved);
    messages_("Export writes OK.");
}

void RegMemPage::CompareWithDump() {
    const QString chosen = chooser_(this, kOpenDump);
    if (chosen.isEmpty()) {
        return;
    }
    const std::string path = FullPath(chosen);
    std::vector<RegDifference> differences;
    if (!CompareWithDumpFile(chip_, path, &differences, messages_, log_)) {
        return;
    }
    LogToMainWindow(log_, "Compare with " + path + ": " + std::to_string(differences.size()) +
                              " register(s) differ");
    if (compareView_ != nullptr) {
        disconnect(compareView_, nullptr, this, nullptr);
        delete compareView_;
    }
    ReleaseCompareMarks();
    if (differences.empty()) {
        messages_("No register differs from " + path);
        return;
    }
    // The page on display shows what was compared, then every page marks its differing cells
    // until the list is closed and the page refreshes.
    if (RegPageWnd* page = currentRegPage()) {
        page->refreshPage();
    }
    for (int i = 0; i < static_cast<int>(pageDescs_.size()); ++i) {
        const RegPageDesc& desc = pageDescs_[static_cast<size_t>(i)];
        std::vector<int> positions;
        for (const RegDifference& d : differences) {
            if (d.address >= desc.start && d.address <= desc.end) {
                positions.push_back(d.address - desc.start);
            }
        }
        if (RegPageWnd* page = regPage(i)) {
            page->HoldCompareMarks(positions);
        }
    }
    compareView_ = new RegCompareDlg(path, differences, this);
    connect(compareView_, &QObject::destroyed, this, &RegMemPage::ReleaseCompareMarks);
    compareView_->show();
}

void RegMemPage::ReleaseCompareMarks() {
    for (int i = 0; i < static_cast<int>(pageDescs_.size()); ++i) {
        if (RegPageWnd* page = regPage(i)) {
            page->ReleaseCompareMarks();
        }
    }
}

void RegMemPage::keyPressEvent(QKeyEvent* event) {
    if (!SwallowDialogKeys(event)) {
        QWidget::keyPressEvent(event);
    }
}

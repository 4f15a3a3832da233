#include "scan/scan_page.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <chrono>

#include "files/replace_file.h"
#include "link/format_text.h"
#include "scan/chart_history.h"
#include "scan/chart_history_csv.h"
#include "scan/chart_picture.h"
#include "scan/chart_scroll_bar.h"
#include "scan/review_window.h"
#include "scan/scan_chart.h"
#include "scan/scan_csv_lines.h"
#include "scan/scan_page_rules.h"
#include "scan/scan_phases.h"
#include "scan/snr_measure_dialog.h"
#include "scan/snr_table.h"
#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"
#include "ui/log_route.h"
#include "ui/message_box.h"
#include "ui/row_cell_colors.h"

namespace {

constexpr int kPageWidth = 420;
constexpr int kPageHeight = 340;
constexpr int kMargin = 4;

constexpr ControlSpec kChart = {ScanPage::kChartId, ControlKind::Custom, nullptr, 7, 32, 212, 148};
constexpr ControlSpec kList = {ScanPage::kListId, ControlKind::Custom, nullptr, 222, 35, 191, 261};
constexpr ControlSpec kControls[] = {
    {ScanPage::kStartId, ControlKind::CheckButton, "Start", 166, 9, 53, 20},
    {ScanPage::kAutoScrollId, ControlKind::CheckBox, "Auto scroll", 62, 19, 47, 10},
    {ScanPage::kMaxScaleId, ControlKind::ComboBox, nullptr, 7, 17, 49, 111},
    {-1, ControlKind::Label, "Max scale:", 8, 8, 39, 8},
    // Wider than the 73 units of the original layout: the desktop font needs more room.
    {ScanPage::kSelectEnabledId, ControlKind::CheckBox, "Select enabled ports", 225, 9, 100, 10},
    {ScanPage::kLogToFileId, ControlKind::CheckBox, "Log to File", 14, 186, 50, 24},
    {ScanPage::kFileNameId, ControlKind::Edit, nullptr, 63, 190, 82, 18},
    {ScanPage::kRebaselineId, ControlKind::PushButton, "Re-baseline", 153, 189, 67, 19},
    {ScanPage::kLogPeriodId, ControlKind::ComboBox, nullptr, 64, 239, 83, 76},
    {-1, ControlKind::Label, "Log period", 65, 228, 63, 8},
    // Tuning aids, in the room the controls above leave free.
    {ScanPage::kSaveChartId, ControlKind::PushButton, "Save chart...", 153, 225, 67, 14},
    {ScanPage::kMeasureId, ControlKind::PushButton, "Measure...", 153, 243, 67, 14},
    {ScanPage::kLoopHealthId, ControlKind::Label, "", 8, 264, 212, 9},
    {ScanPage::kOpenLogId, ControlKind::PushButton, "Open log...", 340, 7, 70, 13},
};

// Settings of the measurement window.
constexpr const char* kNoTouchSecKey = "SnrNoTouchSec";
constexpr const char* kTouchSecKey = "SnrTouchSec";
constexpr const char* kPassLimitKey = "SnrPassLimit";

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A chosen path as the log shows it: absolute, in the platform's separators.
std::string ShownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toLocal8Bit().toStdString();
}

// The picture as PNG bytes; empty with the reason in *reason when it cannot be made.
QByteArray PngBytes(const QImage& image, QString* reason) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        *reason = writer.errorString();
        return QByteArray();
    }
    return bytes;
}

// The history beside the picture, under the same name.
QString HistoryPathOf(const QString& png) {
    QString csv = png;
    if (csv.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        csv.chop(4);
    }
    return csv + QStringLiteral(".csv");
}

// The name of a path for the file functions, and back.
std::string FileName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}
QString FromFileName(const std::string& name) {
    return QFile::decodeName(QByteArray::fromStdString(name));
}

// Ties a control to the page's label of that text, and names it after the label.
void NameAfterLabel(QWidget* page, const char* text, QWidget* control) {
    const QString label = QString::fromLatin1(text);
    for (QLabel* candidate : page->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (candidate->text() == label) {
            candidate->setBuddy(control);
        }
    }
    control->setAccessibleName(label);
}

}  // namespace

ScanPage::ScanPage(ChipDevice& chip, LogRoute* log, ScanSettings settings, Messages messages,
                   QWidget* parent, PageTimerFactory timers)
    : QWidget(parent),
      chip_(chip),
      log_(log),
      settings_(std::move(settings)),
      messages_(std::move(messages)),
      logPeriodKey_(LogPeriodKey(chip.SlaveAddress())),
      clock_([] { return std::time(nullptr); }),
      tickClock_(SteadyMs),
      chooser_(ChooseFileWithDialog) {
    const DialogUnits units(font());
    resize(units.ToPixels(kPageWidth, kPageHeight));
    CreateControls(units);
    CreateChartAndList(units);
    CreateTimers(std::move(timers));
    // Start-up, in this order: auto-scroll, colours, the two boxes, the list.
    autoScroll_->setChecked(true);
    chart_->SetAutoScroll(true);
    chart_->SetColors(kSeriesColors, kSeriesColorCount);
    FillBoxes();
    FillList();
    ConnectControls();
}

// The dialog's controls, by their ids, with what the resource leaves to the code.
void ScanPage::CreateControls(const DialogUnits& units) {
    units.CreateAll(this, kControls, static_cast<int>(std::size(kControls)));
    start_ = Control<QPushButton>(this, kStartId);
    autoScroll_ = Control<QCheckBox>(this, kAutoScrollId);
    maxScale_ = Control<QComboBox>(this, kMaxScaleId);
    selectEnabled_ = Control<QCheckBox>(this, kSelectEnabledId);
    logToFile_ = Control<QCheckBox>(this, kLogToFileId);
    fileName_ = Control<QLineEdit>(this, kFileNameId);
    rebaseline_ = Control<QPushButton>(this, kRebaselineId);
    logPeriod_ = Control<QComboBox>(this, kLogPeriodId);
    saveChart_ = Control<QPushButton>(this, kSaveChartId);
    measure_ = Control<QPushButton>(this, kMeasureId);
    openLog_ = Control<QPushButton>(this, kOpenLogId);
    loopHealthLine_ = Control<QLabel>(this, kLoopHealthId);
    measure_->setEnabled(false);  // only while the scan runs
    fileName_->setAlignment(Qt::AlignCenter);
    fileName_->setReadOnly(true);
    fileName_->setEnabled(false);
    logPeriod_->setEditable(true);
    logPeriod_->setInsertPolicy(QComboBox::NoInsert);
    // A screen reader names a drop-down box by its current entry; its label comes as the
    // box's label relation and, for the other readers, as its name.
    NameAfterLabel(this, "Max scale:", maxScale_);
    NameAfterLabel(this, "Log period", logPeriod_);
    logPeriod_->lineEdit()->setAccessibleName(logPeriod_->accessibleName());
    // The file name field has no label of its own: the box beside it says what it is.
    fileName_->setAccessibleName(QStringLiteral("Log file name"));
}

void ScanPage::CreateChartAndList(const DialogUnits& units) {
    chart_ = new ScanChart(this);
    DialogUnits::SetControlId(chart_, kChartId);
    units.Place(chart_, kChart);
    chart_->Attach();
    chart_->Reserve(kChartTrimAt, kMaxPorts);
    chart_->SetSampleClock(tickClock_);

    chart_->setAccessibleName(QStringLiteral("SNR chart"));
    chart_->scrollBar()->setAccessibleName(QStringLiteral("SNR chart scroll"));

    list_ = new ConfigListCtrl(this);
    DialogUnits::SetControlId(list_, kListId);
    units.Place(list_, kList);
    list_->setAccessibleName(QStringLiteral("Ports"));
}

void ScanPage::CreateTimers(PageTimerFactory timers) {
    if (!timers) {
        timers = MakeQtPageTimer;
    }
    scanTimer_ = timers(this, Qt::PreciseTimer, [this] { OnScanTick(); });
    // Precise too: a coarse timer may fire a 1 min period up to 3 s early or late.
    logTimer_ = timers(this, Qt::PreciseTimer, [this] { OnLogTick(); });
}

// The choices of the two boxes, each at the index the settings keep.
void ScanPage::FillBoxes() {
    for (const MaxScaleChoice& choice : kMaxScaleChoices) {
        maxScale_->addItem(QString::fromLatin1(choice.text), choice.value);
    }
    const auto setting = [this](const std::string& key) {
        return settings_.get ? settings_.get(key, 0) : 0;
    };
    maxScale_->setCurrentIndex(ChoiceOrFirst(setting(kMaxSnrScaleKey), kMaxScaleChoiceCount));
    ApplyMaxScale();

    for (const LogPeriodChoice& choice : kLogPeriodChoices) {
        logPeriod_->addItem(QString::fromLatin1(choice.text), choice.periodMs);
    }
    logPeriod_->setCurrentIndex(ChoiceOrFirst(setting(logPeriodKey_), kLogPeriodChoiceCount));
}

// A row per port, in the port's series colour.
void ScanPage::FillList() {
    list_->SetColumns(QString::fromLatin1(kScanListColumns));
    for (int i = 0; i < std::min<int>(chip_.portCount, kMaxPorts); ++i) {
        list_->InsertRow(i, QString());
        list_->SetCellText(i, COL_PORT, QString::number(i));
        list_->SetCellTextColor(i, COL_PORT, TextColorOn(kSeriesColors[i % kSeriesColorCount]),
                                false);
        list_->SetCellBkColor(i, COL_PORT, kSeriesColors[i % kSeriesColorCount], false);
    }
    list_->SetCheckMode(4);
    list_->SetGridLines(true);
    list_->EnableEditing(false);
    list_->EnableSortHeader(false);
    ResetList();
}

void ScanPage::ConnectControls() {
    // toggled, not clicked: the work follows the box's state however it changed (pointer,
    // keyboard, an accessibility action or setChecked), once per change.
    connect(start_, &QPushButton::toggled, this, &ScanPage::OnStart);
    connect(autoScroll_, &QCheckBox::toggled, this, [this](bool on) { chart_->SetAutoScroll(on); });
    connect(maxScale_, &QComboBox::currentIndexChanged, this, &ScanPage::ApplyMaxScale);
    connect(selectEnabled_, &QCheckBox::toggled, this, &ScanPage::OnSelectEnabled);
    connect(logToFile_, &QCheckBox::toggled, this, &ScanPage::OnLogToFile);
    connect(rebaseline_, &QPushButton::clicked, this, [this] {
        if (chip_.Rebaseline() != 0) {
            AddMarker(MARKER_REBASELINE);
        }
    });
    connect(saveChart_, &QPushButton::clicked, this, &ScanPage::OnSaveChart);
    connect(measure_, &QPushButton::clicked, this, &ScanPage::OnMeasure);
    connect(openLog_, &QPushButton::clicked, this, &ScanPage::OnOpenLog);
    connect(list_, &ConfigListCtrl::listCheckChanged, this, &ScanPage::UpdateReadoutSeries);
}

void ScanPage::SetTickClock(std::function<int64_t()> clock) {
    tickClock_ = clock ? std::move(clock) : SteadyMs;
    chart_->SetSampleClock(tickClock_);
}

ScanPage::~ScanPage() {
    ScanPhases::Shared().Leave(this);
    scanTimer_->Stop();
    logTimer_->Stop();
    if (settings_.set) {
        settings_.set(kMaxSnrScaleKey, maxScale_->currentIndex());
        settings_.set(logPeriodKey_, LogPeriodIndex());
    }
}

void ScanPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitList();
    places_.Apply(size());
}

void ScanPage::FitList() {
    // The tab host's display area is less tall than the page's layout: the list ends a
    // margin above the page's bottom edge rather than under it.
    const DialogUnits units(font());
    QRect place = units.ToPixels(kList);
    place.setHeight(std::min(place.height(), height() - place.top() - units.ToPixelsY(kMargin)));
    list_->setGeometry(place);
}

void ScanPage::TakeDefaultLayout() {
    // A hidden page has its resize still to come: the list as it fits the present size.
    FitList();
    if (!places_.HasDefaults()) {
        const QRect chart = chart_->geometry();
        places_.Add(chart_, GrowingPlaces::kFills);
        places_.Add(list_, {1, 0, 1, 1});
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == chart_ || child == list_ || child->isWindow()) {
                continue;
            }
            const QRect place = child->geometry();
            if (place.top() > chart.bottom()) {
                // Under the chart; a line as wide as the chart grows with it.
                places_.Add(child, place.width() >= chart.width() ? GrowingPlaces::Share{0, 1, 1, 1}
                                                                  : GrowingPlaces::kFollowsBottom);
            } else if (place.left() > chart.right()) {
                places_.Add(child, GrowingPlaces::kFollowsRight);  // above the list
            }
        }
    }
    places_.TakeDefaults(size());
}

void ScanPage::OnOpenLog() {
    ChooseAndOpenReviewLog(this, chooser_, maxScale_->currentIndex(), this,
                           [this](const std::string& text) { ShowMessage(text); });
}

void ScanPage::ShowMessage(const std::string& text) {
    if (messages_) {
        messages_(text);
        return;
    }
    ShowOkMessageBox(QString::fromLocal8Bit(text.c_str()), this);
}

void ScanPage::ApplyMaxScale() {
    if (maxScale_->currentIndex() < 0) {
        maxScale_->setCurrentIndex(0);  // comes back here
        return;
    }
    const ChartRange range = RangeForMaxScale(maxScale_->currentData().toInt());
    chart_->SetRange(range.min, range.max);
}

int ScanPage::LogPeriodIndex() const {
    return logPeriod_->findText(logPeriod_->currentText(), Qt::MatchExactly);
}

int ScanPage::LogPeriodMs() const {
    const int index = LogPeriodIndex();
    if (index >= 0) {
        return logPeriod_->itemData(index).toInt();
    }
    return ParseLogPeriod(logPeriod_->currentText().toStdString());
}

void ScanPage::ResetList() {
    chip_.ReadScanEnableMask();
    int32_t deltas[kMaxPorts] = {};
    chip_.ReadDeltas(deltas);
    const int disabledColor = DisabledCellColor(ToColorRef(palette().color(QPalette::Button)));
    const int rows = std::min(list_->GetRowCount(), std::min<int>(chip_.portCount, kMaxPorts));
    for (int i = 0; i < rows; ++i) {
        const bool enabled = chip_.IsPortEnabled(i, 0) != 0;
        for (int column = COL_COUNT; column < kScanListColumnCount; ++column) {
            list_->SetCellBkColor(i, column, enabled ? kWhite : disabledColor, false);
        }
        list_->SetCellText(i, COL_COUNT, enabled ? QString() : QStringLiteral("disable"));
        list_->SetCellText(i, COL_DELTA, enabled ? QString::number(deltas[i]) : QString());
        for (int column : {COL_SNR, COL_MAX, COL_MIN}) {
            list_->SetCellText(i, column, QString());
            list_->SetCellTextColor(i, column, kBlackText, false);
        }
    }
    statistics_.Reset();
    list_->viewport()->update();
}

void ScanPage::ShowStale(bool on) {
    if (on == stale_) {
        return;
    }
    stale_ = on;
    const int rows = std::min(list_->GetRowCount(), kMaxPorts);
    for (int i = 0; i < rows; ++i) {
        for (int k = 0; k < kStaleColumns; ++k) {
            const int column = COL_COUNT + k;
            if (on) {
                staleColors_[i][k] = list_->GetCellTextColor(i, column);
                list_->SetCellTextColor(i, column, kStaleText, false);
            } else {
                list_->SetCellTextColor(i, column, staleColors_[i][k], false);
            }
        }
    }
    list_->viewport()->update();
}

void ScanPage::ShowLoopHealth() {
    const std::string line = readFailures_.failing()
                                 ? ReadsFailingLine(failingSince_, loopHealth_.failedReads())
                                 : loopHealth_.Line();
    loopHealthLine_->setText(QString::fromStdString(line));
}

void ScanPage::OnSelectEnabled(bool on) {
    chip_.ReadScanEnableMask();
    for (int i = 0; i < list_->GetRowCount(); ++i) {
        list_->SetRowCheck(i, on && chip_.IsPortEnabled(i, 0) != 0);
    }
    list_->viewport()->update();
    UpdateReadoutSeries();
}

void ScanPage::OnStart(bool on) {
    if (!on) {
        logToFile_->setEnabled(true);
        logPeriod_->setEnabled(true);
        loopHealthLine_->setText(
            QString::fromStdString(StoppedLine(loopHealthLine_->text().toStdString())));
        scanTimer_->Stop();
        ScanPhases::Shared().Leave(this);
        logTimer_->Stop();
        ShowTicks(true);  // the last tick's values stay on screen
        measure_->setEnabled(false);
        if (measureDialog_) {
            measureDialog_->OnScanStopped();
        }
        return;
    }
    const bool logging = logToFile_->isChecked();
    const int periodMs = logging ? LogPeriodMs() : 0;
    if (periodMs < 0) {
        {
            // Only the box goes back: there was no run to stop.
            const QSignalBlocker quiet(start_);
            start_->setChecked(false);
        }
        ShowMessage(
            FormatText("Log period \"%s\" is not a period from 20 ms to 1 min.\n\n"
                       "Choose an entry, or type a period such as \"250 ms\", "
                       "\"2 sec\" or \"1 min\".",
                       logPeriod_->currentText().toLocal8Bit().constData()));
        return;
    }
    logToFile_->setEnabled(false);
    logPeriod_->setEnabled(false);
    chip_.CaptureReference();
    chart_->Clear();
    ShowStale(false);  // the colours the list had, for the reset to start from
    ResetList();
    readFailures_.Reset();
    scanFresh_ = false;  // until this run's first good tick
    AddMarker(MARKER_START);
    loopHealth_.Start(StartTimerInPhase(tickClock_()) - kScanPeriodMs, kScanPeriodMs);
    ticksUnshown_ = 0;
    loopHealthLine_->clear();  // until this run's first second
    measure_->setEnabled(true);
    if (logging) {
        csv_.BeginRun();
        // The titles of the ports the data lines carry: the ticked ones.
        csvPorts_ = TickedPorts();
        WriteCsvLine(CsvHeaderLine(csvPorts_));
        logTimer_->Start(periodMs);
    }
}

int64_t ScanPage::StartTimerInPhase(int64_t now) {
    // Another window scanning: this one's ticks go half a period from its ticks. The first
    // period is longer by the delay; the ticks then bring the timer to the period (Retime).
    const int delay = ScanPhases::Shared().Join(this, now, kScanPeriodMs);
    scanTimer_->Start(kScanPeriodMs + delay);
    retiming_ = delay > 0;
    retimeDueMs_ = now + delay + kScanPeriodMs;
    return retimeDueMs_;
}

void ScanPage::RestartTimerAfterReconnect() {
    if (!scanTimer_->IsActive()) {
        return;
    }
    ScanPhases::Shared().Leave(this);
    loopHealth_.Resync(StartTimerInPhase(tickClock_()) - kScanPeriodMs);
}

void ScanPage::OnLogToFile(bool on) {
    if (!on) {
        csv_.Close();
        return;
    }
    const std::string name = CsvFileName(clock_());
    std::string reason;
    const bool opened = csv_.OpenUnshared(name, &reason);
    // The name taken: another log may hold the first choice.
    fileName_->setText(QString::fromLocal8Bit((opened ? csv_.path() : name).c_str()));
    if (!opened) {
        {
            // Only the box goes back: there is no file to close.
            const QSignalBlocker quiet(logToFile_);
            logToFile_->setChecked(false);
        }
        LogErrorToMainWindow(log_, "Failed to create " + reason);
        ShowMessage("Failed to create " + name);
    }
}

void ScanPage::WriteCsvLine(const std::string& line) {
    std::string reason;
    if (!csv_.WriteLine(line, &reason) && !reason.empty()) {
        LogErrorToMainWindow(log_, reason);
    }
}

void ScanPage::Retime(int64_t nowMs) {
    // A timer keeps the phase it was started at, so one started late would keep its lateness:
    // while a tick comes late, the next period is shortened by as much. One on time (or a
    // whole period late, when the schedule starts afresh) sets the period itself.
    const int64_t late = nowMs - retimeDueMs_;
    retimeDueMs_ += kScanPeriodMs;
    if (late <= 0 || late >= kScanPeriodMs) {
        retiming_ = false;
        scanTimer_->Start(kScanPeriodMs);
        return;
    }
    scanTimer_->Start(kScanPeriodMs - static_cast<int>(late));
}

void ScanPage::ReplaceSchedule() {
    // Placed from now, after this tick's reads; the next tick at the new phase's first moment,
    // and its lateness counted from there.
    const int64_t now = tickClock_();
    ScanPhases::Shared().Leave(this);
    const int delay = ScanPhases::Shared().Join(this, now, kScanPeriodMs);
    const int first = delay > 0 ? delay : kScanPeriodMs;
    scanTimer_->Start(first);
    retiming_ = first != kScanPeriodMs;
    retimeDueMs_ = now + first;
    loopHealth_.Resync(retimeDueMs_ - kScanPeriodMs);
}

void ScanPage::OnScanTick() {
    const int64_t now = tickClock_();
    if (retiming_) {
        Retime(now);
    }
    // The first tick of a run is shown, then the chart every kTicksPerScreenUpdate-th and the
    // list every kTicksPerListScreenUpdate-th.
    const bool listShown = ticksUnshown_ == 0;
    const bool shown = ticksUnshown_ % kTicksPerScreenUpdate == 0;
    ticksUnshown_ = (ticksUnshown_ + 1) % kTicksPerListScreenUpdate;
    ShowTicks(false);
    portCount_ = std::clamp<int>(chip_.portCount, 0, kMaxPorts);
    int32_t sample[kMaxPorts];
    std::fill(sample, sample + portCount_, CHART_NO_VALUE);

    int statusOk = 0;
    const bool scanRead = chip_.ReadScanAndStatus(snr_, rawCount_, threshold_, referenceCopy_,
                                                  buttonOn_, &statusOk) != 0;
    const bool statusRead = statusOk != 0;
    scanFresh_ = scanRead && statusRead;
    bool lineDue = loopHealth_.Tick(now, scanFresh_);
    if (!scanFresh_) {
        // Fetched on every failure, so the error text does not pile up tick after tick.
        const std::string reason = chip_.GetErrorText();
        if (readFailures_.Failed()) {
            LogErrorToMainWindow(log_, reason, chip_.GetErrorIsDevice());
            failingSince_ = clock_();
            ShowStale(true);
            lineDue = true;
        }
    } else if (readFailures_.Succeeded()) {
        LogToMainWindow(log_, "Scan reading again");
        ShowStale(false);
        lineDue = true;
    }
    if (lineDue) {
        ShowLoopHealth();
    }
    if (measureDialog_ && scanRead) {
        measureDialog_->OnSample(now, rawCount_, portCount_);
    }

    // A tick that read nothing adds an empty sample: the chart and its history show a gap as
    // long as the outage, and neither they nor the statistics take the last values again.
    const int rows = scanFresh_ ? std::min(portCount_, list_->GetRowCount()) : 0;
    for (int i = 0; i < rows; ++i) {
        if (!list_->GetRowCheck(i)) {
            continue;
        }
        sample[i] = snr_[i];
        const bool over = chip_.IsAboveThreshold(i, snr_[i]) != 0;
        const bool wasRed = list_->GetCellTextColor(i, COL_SNR) == kRedText;
        const PortTick tick = statistics_.Update(i, snr_[i], over, wasRed);
        if (tick.snrColor >= 0) {
            list_->SetCellTextColor(i, COL_SNR, tick.snrColor, false);
        }
        list_->SetCellText(i, COL_SNR, QString::number(snr_[i]));
        list_->SetCellText(i, COL_COUNT, QString::number(rawCount_[i]));
        if (tick.maxChanged) {
            if (tick.maxTurnsRed) {
                list_->SetCellTextColor(i, COL_MAX, kRedText, false);
            }
            list_->SetCellText(i, COL_MAX, QString::number(statistics_.Max(i)));
        }
        if (tick.minChanged) {
            list_->SetCellText(i, COL_MIN, QString::number(statistics_.Min(i)));
        }
    }

    UpdateReadoutSeries();
    chart_->AddSample(sample, portCount_);
    if (chart_->SampleCount() >= kChartTrimAt) {
        chart_->RemoveFirst(kChartTrimBy);
    }
    if (shown) {
        ShowTicks(true, listShown);
    }
    if (loopHealth_.restarted() && ScanPhases::Shared().Joined() > 1) {
        ReplaceSchedule();
    }
}

void ScanPage::ShowTicks(bool show, bool listToo) {
    list_->HoldScreenUpdates(!(show && listToo));
    chart_->HoldScreenUpdates(!show);
}

void ScanPage::OnLogTick() {
    if (!scanFresh_) {
        // The arrays hold an older tick's values: a gap in the time stamps, not repeats.
        return;
    }
    const std::vector<int> ticked = TickedPorts();
    if (ticked != csvPorts_) {
        // Every value stays under its own port's title.
        csvPorts_ = ticked;
        WriteCsvLine(CsvHeaderLine(csvPorts_));
    }
    std::vector<CsvPortValues> ports;
    for (int i : ticked) {
        ports.push_back({buttonOn_[i], snr_[i], rawCount_[i], threshold_[i] - referenceCopy_[i]});
    }
    WriteCsvLine(CsvDataLine(clock_(), ports));
}

SnrMeasureDialog* ScanPage::measureDialog() const {
    return measureDialog_.data();
}

std::vector<int> ScanPage::TickedPorts() const {
    std::vector<int> ports;
    const int rows = std::min(list_->GetRowCount(), std::min<int>(chip_.portCount, kMaxPorts));
    for (int i = 0; i < rows; ++i) {
        if (list_->GetRowCheck(i)) {
            ports.push_back(i);
        }
    }
    return ports;
}

void ScanPage::UpdateReadoutSeries() {
    // Every tick: no list of ports built for it.
    uint32_t mask = 0;
    const int rows = std::min(list_->GetRowCount(), std::min<int>(chip_.portCount, kMaxPorts));
    for (int i = 0; i < rows; ++i) {
        mask |= list_->GetRowCheck(i) ? 1u << i : 0u;
    }
    chart_->SetReadoutSeries(mask);
}

void ScanPage::AddMarker(ChartMarkerKind kind, const std::string& origin) {
    if (!scanTimer_->IsActive() && kind != MARKER_START) {
        return;
    }
    const int sample = chart_->AddMarker(kind);
    LogToMainWindow(log_, MarkerLogLine({sample, kind}, origin));
}

void ScanPage::MarkRegisterWrite(const std::string& origin) {
    AddMarker(MARKER_REGISTER_WRITE, origin);
}

void ScanPage::OnSaveChart() {
    const std::string stem = CsvFileName(clock_());
    const FileRequest request{
        FileRequest::Save, QStringLiteral("PNG Files (*.png);;All Files (*)"),
        QStringLiteral("png"),
        QStringLiteral("chart_%1.png")
            .arg(QString::fromLocal8Bit(stem.substr(0, stem.size() - 4).c_str()))};
    const QString png = chooser_(this, request);
    if (png.isEmpty()) {
        return;
    }
    const std::vector<int> ports = TickedPorts();
    QString reason;
    const QByteArray picture = PngBytes(ChartPicture(*chart_, ports), &reason);
    if (!reason.isEmpty()) {
        ShowMessage("Failed to save " + ShownPath(png) + ": " + reason.toLocal8Bit().toStdString());
        return;
    }
    const std::string history = ChartHistoryCsv(chart_->history(), ports);
    // Both are written before either is renamed, and the picture is renamed last: a save
    // ended half-way leaves both old, or at worst new data beside an old picture, never a
    // new picture beside old data.
    std::vector<FileToWrite> files{
        {FileName(HistoryPathOf(png)), history},
        {FileName(png),
         std::string_view(picture.constData(), static_cast<size_t>(picture.size()))}};
    std::string why;
    if (SaveChosenFiles(&files, nullptr, &why) != FileWriteStatus::Ok) {
        // The picture is what the user chose; why names the file that failed.
        ShowMessage("Failed to save " + ShownPath(png) + ": " + why);
        return;
    }
    LogToMainWindow(log_, "Chart saved to " + ShownPath(FromFileName(files[1].path)) +
                              ", its history to " + ShownPath(FromFileName(files[0].path)));
}

void ScanPage::OnMeasure() {
    if (!scanTimer_->IsActive()) {
        return;
    }
    if (measureDialog_) {
        const SnrMeasurement::Phase phase = measureDialog_->measurement().phase();
        if (phase != SnrMeasurement::DONE && phase != SnrMeasurement::STOPPED) {
            measureDialog_->show();
            measureDialog_->raise();
            measureDialog_->activateWindow();
            return;
        }
        delete measureDialog_;
    }
    const std::vector<int> ports = TickedPorts();
    if (ports.empty()) {
        ShowMessage("Tick the ports to measure first.");
        return;
    }
    const auto setting = [this](const char* key, int fallback) {
        return settings_.get ? settings_.get(key, fallback) : fallback;
    };
    SnrMeasureDialog::Windows windows;
    windows.noTouchSec = setting(kNoTouchSecKey, windows.noTouchSec);
    windows.touchSec = setting(kTouchSecKey, windows.touchSec);
    windows.passLimit = setting(kPassLimitKey, windows.passLimit);
    measureDialog_ = new SnrMeasureDialog(ports, windows, this);
    measureDialog_->setWindowFlag(Qt::Window);
    measureDialog_->SetOnBegin([this](const SnrMeasureDialog::Windows& chosen) {
        if (settings_.set) {
            settings_.set(kNoTouchSecKey, chosen.noTouchSec);
            settings_.set(kTouchSecKey, chosen.touchSec);
            settings_.set(kPassLimitKey, chosen.passLimit);
        }
    });
    measureDialog_->SetOnDone([this](const std::vector<SnrPortResult>& results, double limit) {
        SaveSnrTable(results, limit);
    });
    measureDialog_->show();
}

void ScanPage::SaveSnrTable(const std::vector<SnrPortResult>& results, double limit) {
    for (const SnrPortResult& result : results) {
        LogToMainWindow(log_, SnrLogLine(result, limit));
    }
    const std::string name = SnrTableFileName(clock_());
    const std::string table = SnrTableCsv(results, limit);
    // A name of its own: a table finished in the same second elsewhere is never replaced.
    std::vector<FileToWrite> files{{name, table}};
    std::string reason;
    if (WriteNumberedFiles(&files, nullptr, &reason) != FileWriteStatus::Ok) {
        LogErrorToMainWindow(log_, "Failed to write " + reason);
        return;
    }
    LogToMainWindow(log_, "SNR table saved to " + ShownPath(FromFileName(files[0].path)));
}

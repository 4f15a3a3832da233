/*
 * Shows a log as a scrolling chart beside a list of its ports, and on request a second log over it
 * with a table of the differences. What is drawn and computed follows from the stretch, the ticked
 * ports, the second log and its offset. SetStretch is where buttons, boxes and a finished drag
 * meet: it computes the statistics, then the comparison built on them. The second log stays out of
 * the chart's own history and is painted by the overlay, shifted by the offset. The free functions
 * at the end load a file before they make a window, so a refused one opens none.
 */
#include "scan/review_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "files/replace_file.h"
#include "link/format_text.h"
#include "scan/chart_history.h"
#include "scan/chart_scale.h"
#include "scan/chart_scroll_bar.h"
#include "scan/review_measure_dialog.h"
#include "scan/scan_chart.h"
#include "scan/scan_page_rules.h"
#include "scan/snr_measure_dialog.h"
#include "ui/config_list_ctrl.h"

namespace {

// The order of the columns matters: the constructor writes the port number to column 1, and
// ShowStatistics fills the columns from kFirstStatColumn on.
constexpr const char* kListColumns =
    " ,18,1;#, 30, 1;samples, 58, 1;mean, 50, 1;noise, 40, 1;SNR, 40, 1;max delta, 66, 1;";
constexpr int kFirstStatColumn = 2;  // "samples": the stats' cells from their second on

const QColor kBetter(0xC8, 0xF0, 0xC8);
const QColor kWorse(0xF8, 0xC8, 0xC8);
// An alpha of 36 out of 255 lets the curves show through the band.
const QColor kStretchBand(0x30, 0x60, 0xFF, 36);
constexpr int kDash = 3;  // samples of a dash of the second log, and of the gap after it

QString KindText(ReviewLogKind kind) {
    return kind == ReviewLogKind::ScanLog ? QStringLiteral("Scan log")
                                          : QStringLiteral("Chart history");
}

// Three decimals show each millisecond: 1234 gives "1.234". QString::number writes a point
// whatever the locale.
QString Seconds(int64_t ms) {
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3);
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The buddy lets the label's shortcut key reach the control. The accessible name is the label
// without its colon and ampersand, so "Max scale:" is announced as "Max scale".
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(QString(text).remove(QLatin1Char(':')).remove(QLatin1Char('&')));
    return label;
}

}  // namespace

// The log must hold at least one sample, as the time of the last one is read below. The signals
// are connected once all widgets are set up, so no slot runs while some are still missing.
ReviewWindow::ReviewWindow(ReviewLog log, const QString& path, int maxScaleIndex, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_(std::move(log)),
      path_(path),
      chooser_(ChooseFileWithDialog) {
    setWindowTitle(QStringLiteral("Review - %1").arg(FileName(path_)));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    open_ = new QPushButton(QStringLiteral("Open log..."), this);
    compare_ = new QPushButton(QStringLiteral("Compare with..."), this);
    saveComparison_ = new QPushButton(QStringLiteral("Save comparison..."), this);
    // This button and the alignment box have nothing to work on until CompareWith enables them.
    saveComparison_->setEnabled(false);
    maxScale_ = new QComboBox(this);
    for (const MaxScaleChoice& choice : kMaxScaleChoices) {
        // The value goes along as the item's data, from which ApplyMaxScale makes the range.
        maxScale_->addItem(QString::fromLatin1(choice.text), choice.value);
    }
    maxScale_->setCurrentIndex(ChoiceOrFirst(maxScaleIndex, kMaxScaleChoiceCount));
    align_ = new QComboBox(this);
    align_->addItem(QStringLiteral("first samples"));
    align_->setEnabled(false);
    for (QPushButton* button : {open_, compare_, saveComparison_}) {
        button->setAutoDefault(false);
        top->addWidget(button);
    }
    top->addSpacing(12);
    top->addWidget(LabelFor(QStringLiteral("Max scale:"), maxScale_, this));
    top->addWidget(maxScale_);
    top->addSpacing(12);
    top->addWidget(LabelFor(QStringLiteral("Align at:"), align_, this));
    top->addWidget(align_);
    top->addStretch(1);
    layout->addLayout(top);

    info_ = new QLabel(this);
    layout->addWidget(info_);
    note_ = new QLabel(this);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(note_);

    auto* middle = new QHBoxLayout;
    chart_ = new ScanChart(this);
    chart_->setMinimumSize(480, 300);
    chart_->resize(chart_->minimumSize());
    chart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    chart_->setAccessibleName(QStringLiteral("Review chart"));
    chart_->SetColors(kSeriesColors, kSeriesColorCount);
    chart_->SetAutoScroll(false);
    chart_->SetReadoutFromStart(true);
    chart_->Attach();
    chart_->scrollBar()->setAccessibleName(QStringLiteral("Review chart scroll"));
    // Lets eventFilter see the chart's mouse events, from which it makes the stretch.
    chart_->installEventFilter(this);
    chart_->SetOverlay([this](QPainter& painter) { DrawOverlay(painter); });
    middle->addWidget(chart_, 1);

    list_ = new ConfigListCtrl(this);
    list_->setAccessibleName(QStringLiteral("Ports"));
    list_->SetColumns(QString::fromLatin1(kListColumns));
    const std::vector<int>& ports = log_.ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Row i stands for ports()[i] from here on. TickedPorts and ShowStatistics depend on that,
        // which is why sorting by the header is switched off below.
        const int row = static_cast<int>(i);
        list_->InsertRow(row, QString());
        list_->SetCellText(row, 1, QString::number(ports[i]));
        list_->SetCellTextColor(row, 1, kWhite, false);
        list_->SetCellBkColor(row, 1, kSeriesColors[ports[i] % kSeriesColorCount], false);
    }
    list_->SetCheckMode(4);
    list_->SetGridLines(true);
    list_->EnableEditing(false);
    list_->EnableSortHeader(false);
    // All ports start ticked. The check signal is connected further down, so the chart isn't
    // rebuilt for every row.
    for (int row = 0; row < list_->GetRowCount(); ++row) {
        list_->SetRowCheck(row, true);
    }
    // Every column in view: the list is as wide as its columns and a vertical scroll bar.
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFixedWidth(list_->horizontalHeader()->length() + 2 * list_->frameWidth() +
                         list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
    middle->addWidget(list_);
    layout->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    from_ = new QDoubleSpinBox(this);
    to_ = new QDoubleSpinBox(this);
    // Times count from the first sample, so the last one's time is the length of the log.
    const double duration = static_cast<double>(log_.TimeMs(log_.Count() - 1)) / 1000.0;
    for (QDoubleSpinBox* box : {from_, to_}) {
        box->setDecimals(3);
        box->setRange(0, duration);
        box->setSuffix(QStringLiteral(" s"));
        // Without this each typed digit would count as a change: "12.5" would first choose a
        // stretch at 1 s.
        box->setKeyboardTracking(false);
    }
    to_->setValue(duration);
    wholeFile_ = new QPushButton(QStringLiteral("Whole file"), this);
    measure_ = new QPushButton(QStringLiteral("Measure..."), this);
    bottom->addWidget(LabelFor(QStringLiteral("Stretch from:"), from_, this));
    bottom->addWidget(from_);
    bottom->addWidget(LabelFor(QStringLiteral("to:"), to_, this));
    bottom->addWidget(to_);
    // LabelFor has named this box just "to", which says little when read out alone.
    to_->setAccessibleName(QStringLiteral("Stretch to"));
    to_->setAccessibleName(QStringLiteral("Stretch to"));
    for (QPushButton* button : {wholeFile_, measure_}) {
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    stretchLine_ = new QLabel(this);
    bottom->addWidget(stretchLine_, 1);
    layout->addLayout(bottom);

    table_ = new QTableWidget(0, kComparisonColumns, this);
    QStringList headers;
    for (const char* header : kComparisonHeaders) {
        headers << QString::fromLatin1(header);
    }
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAccessibleName(QStringLiteral("Comparison"));
    table_->setMinimumHeight(160);
    table_->hide();
    layout->addWidget(table_);

    connect(open_, &QPushButton::clicked, this, &ReviewWindow::OnOpen);
    connect(compare_, &QPushButton::clicked, this, &ReviewWindow::OnCompare);
    connect(saveComparison_, &QPushButton::clicked, this, &ReviewWindow::OnSaveComparison);
    connect(maxScale_, &QComboBox::currentIndexChanged, this, &ReviewWindow::ApplyMaxScale);
    connect(align_, &QComboBox::currentIndexChanged, this, &ReviewWindow::OnAlign);
    connect(from_, &QDoubleSpinBox::valueChanged, this, &ReviewWindow::OnSecondsChanged);
    connect(to_, &QDoubleSpinBox::valueChanged, this, &ReviewWindow::OnSecondsChanged);
    connect(wholeFile_, &QPushButton::clicked, this, &ReviewWindow::SetWholeFile);
    connect(measure_, &QPushButton::clicked, this, &ReviewWindow::OnMeasure);
    // The overlay reads the ticks too, so the repaint also shows or hides the second log's curves.
    connect(list_, &ConfigListCtrl::listCheckChanged, this, [this] {
        ShowChart();
        chart_->update();
    });

    info_->setText(QStringLiteral("%1 %2: %3 samples of %4 ports over %5 s")
                       .arg(KindText(log_.kind()), FileName(path_))
                       .arg(log_.Count())
                       .arg(ports.size())
                       .arg(Seconds(log_.TimeMs(log_.Count() - 1))));
    // First filling by hand, as none of the signals connected above has fired yet. SetWholeFile
    // also brings the statistics and the text of the stretch.
    ApplyMaxScale();
    ShowChart();
    ShowNote();
    SetWholeFile();
    resize(1100, 640);
}

ReviewWindow::~ReviewWindow() = default;

QWidget* ReviewWindow::measureDialog() const {
    return measureDialog_;
}

// With a handler set, the text goes there and no box opens; otherwise a box holds the user until
// it is closed. The text is in the local 8-bit encoding because the paths in it were converted
// that way.
void ReviewWindow::Tell(const std::string& text) {
    if (messages_) {
        messages_(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("PVTool"),
                    QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, this);
    box.exec();
}

void ReviewWindow::ApplyMaxScale() {
    const ChartRange range = RangeForMaxScale(maxScale_->currentData().toInt());
    chart_->SetRange(range.min, range.max);
}

// In ascending order, as the rows follow ports().
std::vector<int> ReviewWindow::TickedPorts() const {
    std::vector<int> ticked;
    const std::vector<int>& ports = log_.ports();
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (list_->GetRowCheck(static_cast<int>(i))) {
            ticked.push_back(ports[i]);
        }
    }
    return ticked;
}

// Bit p stands for port p, so ports 0 and 3 give 9. This needs port numbers below 32.
uint32_t ReviewWindow::TickedMask() const {
    uint32_t mask = 0;
    for (int port : TickedPorts()) {
        mask |= 1u << port;
    }
    return mask;
}

// Builds the chart's history afresh from the log. That is simpler than taking single ports out,
// and log_ itself keeps all values for the next change of ticks.
void ReviewWindow::ShowChart() {
    // The ticked ports' values, as the live chart has only the ticked rows'.
    const uint32_t mask = TickedMask();
    ChartHistory history;
    history.Reserve(log_.Count(), ReviewLog::kWidth);
    int32_t values[ReviewLog::kWidth];
    for (int k = 0; k < log_.Count(); ++k) {
        const int32_t* signal = log_.Signal(k);
        for (int port = 0; port < ReviewLog::kWidth; ++port) {
            // The shift binds tighter than the &, so this tests the port's own bit.
            values[port] = (mask >> port & 1u) != 0 ? signal[port] : CHART_NO_VALUE;
        }
        history.Append(values, ReviewLog::kWidth, log_.TimeMs(k));
    }
    // Ticking a port must not move the view. ScrollBy takes a distance, so the difference leads
    // back from wherever the new history has left the position.
    const int keep = chart_->scrollPos();
    chart_->SetHistory(std::move(history), log_.markers());
    chart_->ScrollBy(keep - chart_->scrollPos());
    chart_->SetReadoutSeries(mask);
}

// Called again when a second log arrives, since the first note then needs its file name as well.
// With nothing skipped the label is hidden and takes no room.
void ReviewWindow::ShowNote() {
    QStringList lines;
    const std::string first = SkippedLinesNote(log_);
    if (!first.empty()) {
        // Beside a second log, each note names the file it is about.
        lines << (second_ != nullptr
                      ? QStringLiteral("%1: %2").arg(FileName(path_), QString::fromStdString(first))
                      : QString::fromStdString(first));
    }
    if (second_ != nullptr) {
        const std::string second = SkippedLinesNote(*second_);
        if (!second.empty()) {
            lines << QStringLiteral("%1: %2").arg(FileName(secondPath_),
                                                  QString::fromStdString(second));
        }
    }
    note_->setText(lines.join(QLatin1Char('\n')));
    note_->setVisible(!lines.isEmpty());
}

void ReviewWindow::SetWholeFile() {
    SetStretch(0, log_.Count());
}

// Every lasting change of the stretch goes through here. Out-of-range input is cut to fit: in a
// log of 100 samples, first 90 with count 50 becomes the 10 samples from 90.
void ReviewWindow::SetStretch(int first, int count) {
    // First has to be settled before count, whose upper limit depends on it. Both limits need a
    // log that isn't empty.
    first = std::clamp(first, 0, log_.Count() - 1);
    count = std::clamp(count, 1, log_.Count() - first);
    stretch_ = {first, count};
    const int last = first + count - 1;
    {
        // Setting a box would otherwise call OnSecondsChanged, which would choose a stretch from
        // one new and one old value.
        const QSignalBlocker blockFrom(from_);
        const QSignalBlocker blockTo(to_);
        // The boxes move to the times of real samples, so they can differ a little from what was
        // typed.
        from_->setValue(static_cast<double>(log_.TimeMs(first)) / 1000.0);
        to_->setValue(static_cast<double>(log_.TimeMs(last)) / 1000.0);
    }
    const bool whole = first == 0 && count == log_.Count();
    stretchLine_->setText((whole ? QStringLiteral("Whole file: samples %1 to %2")
                                 : QStringLiteral("Samples %1 to %2"))
                              .arg(first)
                              .arg(last) +
                          QStringLiteral(" (%1 s to %2 s)")
                              .arg(Seconds(log_.TimeMs(first)), Seconds(log_.TimeMs(last))));
    // The order matters: ShowComparison compares against stats_, which ShowStatistics has just
    // renewed.
    ShowStatistics();
    ShowComparison();
    chart_->update();
}

void ReviewWindow::OnSecondsChanged() {
    const LogStretch stretch = StretchBetween(log_, from_->value(), to_->value());
    // When no sample lies between the two times, the stretch and its figures stay, and the boxes
    // keep what was typed.
    if (stretch.count > 0) {
        SetStretch(stretch.first, stretch.count);
    }
}

void ReviewWindow::ShowStatistics() {
    stats_ = LogStatistics(log_, stretch_);
    const std::vector<int>& ports = log_.ports();
    for (std::size_t row = 0; row < ports.size(); ++row) {
        // Emptied first, so a port without an entry in stats_ doesn't keep the figures of the
        // previous stretch.
        for (int column = kFirstStatColumn; column < list_->GetColumnCount(); ++column) {
            list_->SetCellText(static_cast<int>(row), column, QString());
        }
        for (const PortLogStats& stats : stats_) {
            // Rows and statistics are matched by port number, so neither has to follow the other's
            // order.
            if (stats.port != ports[row]) {
                continue;
            }
            const std::vector<std::string> cells = LogStatisticsCells(stats);
            // Cell 0 is left out, as column 1 has the port number already; cell 1 goes to column
            // 2, "samples".
            for (std::size_t i = 1; i < cells.size(); ++i) {
                list_->SetCellText(static_cast<int>(row),
                                   kFirstStatColumn + static_cast<int>(i) - 1,
                                   QString::fromStdString(cells[i]));
            }
        }
    }
    list_->viewport()->update();
}

// Takes the place of an earlier second log, if there is one. The new log needs at least one
// sample, as the time of its last is shown.
void ReviewWindow::CompareWith(ReviewLog log, const QString& path) {
    second_ = std::make_unique<ReviewLog>(std::move(log));
    secondPath_ = path;
    setWindowTitle(
        QStringLiteral("Review - %1 and %2").arg(FileName(path_), FileName(secondPath_)));
    // Keeps the first line alone, so another comparison replaces the line about the second log
    // instead of adding a third.
    info_->setText(info_->text().section(QLatin1Char('\n'), 0, 0) +
                   QStringLiteral("\n%1 %2 (dashed): %3 samples of %4 ports over %5 s")
                       .arg(KindText(second_->kind()), FileName(secondPath_))
                       .arg(second_->Count())
                       .arg(second_->ports().size())
                       .arg(Seconds(second_->TimeMs(second_->Count() - 1))));
    {
        // Clearing and filling the box changes its current index, which would call OnAlign in the
        // middle of the work.
        const QSignalBlocker block(align_);
        align_->clear();
        align_->addItem(QStringLiteral("first samples"));
        const auto& mine = log_.markers().all();
        const auto& theirs = second_->markers().all();
        // Markers are paired by their place in each log, whatever their kinds, and those beyond
        // the shorter list are left out. Item 0 is "first samples", so marker i is item i + 1. A
        // chart history has no markers, which leaves item 0 alone.
        for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i) {
            align_->addItem(QStringLiteral("marker %1: %2 (sample %3 and %4)")
                                .arg(i + 1)
                                .arg(QString::fromLatin1(MarkerName(mine[i].kind)))
                                .arg(mine[i].sample)
                                .arg(theirs[i].sample));
        }
        align_->setCurrentIndex(0);
    }
    align_->setEnabled(true);
    // Reset by hand, as the blocked box could not do it through OnAlign, and before ShowComparison
    // uses it.
    alignOffset_ = 0;
    saveComparison_->setEnabled(true);
    table_->show();
    ShowNote();
    ShowComparison();
    chart_->update();
}

bool ReviewWindow::CompareWithFile(const QString& path) {
    // Loaded into a local log, so a refused file leaves the present comparison untouched.
    ReviewLog log;
    std::string reason;
    const std::string name = path.toLocal8Bit().toStdString();
    const ReviewLogStatus status = log.Load(name, &reason);
    if (status != ReviewLogStatus::Ok) {
        Tell(ReviewLogRefusal(name, status, reason));
        return false;
    }
    CompareWith(std::move(log), path);
    return true;
}

void ReviewWindow::OnAlign() {
    const int index = align_->currentIndex();
    alignOffset_ = 0;
    if (second_ != nullptr && index > 0) {
        const std::size_t i = static_cast<std::size_t>(index - 1);
        // A marker at sample 120 here and at 80 in the second log gives 40, so the second log's
        // sample 80 is drawn in the column of sample 120.
        alignOffset_ = log_.markers().all()[i].sample - second_->markers().all()[i].sample;
    }
    ShowComparison();
    chart_->update();
}

void ReviewWindow::ShowComparison() {
    if (second_ == nullptr) {
        return;
    }
    // The second log over the same chart columns as the first's stretch.
    LogStretch theirs = WholeLog(*second_);
    // With the whole file chosen, the second log counts as a whole too, whatever its length and
    // the alignment. A part is shifted by the offset.
    if (stretch_.first != 0 || stretch_.count != log_.Count()) {
        // A stretch of samples 100 to 149 with an offset of 40 takes 60 to 109 of the second log.
        // Where the second log has no samples there, the count becomes 0 rather than negative.
        const int first = std::max(stretch_.first - alignOffset_, 0);
        const int end = std::min(stretch_.first + stretch_.count - alignOffset_, second_->Count());
        theirs = {first, std::max(end - first, 0)};
    }
    // Kept in a member because OnSaveComparison writes the same rows to a file.
    comparison_ = CompareLogStatistics(stats_, LogStatistics(*second_, theirs));
    table_->setRowCount(static_cast<int>(comparison_.size()));
    for (std::size_t row = 0; row < comparison_.size(); ++row) {
        const std::vector<std::string> cells = ComparisonCells(comparison_[row]);
        for (int column = 0; column < kComparisonColumns; ++column) {
            auto* item = new QTableWidgetItem(
                QString::fromStdString(cells[static_cast<std::size_t>(column)]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const ChangeVerdict verdict = ComparisonVerdict(comparison_[row], column);
            if (verdict == ChangeVerdict::Better) {
                item->setBackground(kBetter);
            } else if (verdict == ChangeVerdict::Worse) {
                item->setBackground(kWorse);
            }
            // The table deletes the item that stood in the cell, so a refill needs no clearing.
            table_->setItem(static_cast<int>(row), column, item);
        }
    }
    table_->resizeColumnsToContents();
}

// One pixel column is one sample: with the plot's left edge at 40 and the chart scrolled to 200, x
// = 50 is sample 210. A pointer outside the log's samples gives the nearest end.
int ReviewWindow::SampleAt(int x) const {
    const int column = x - chart_->plotRect().left();
    return std::clamp(chart_->scrollPos() + column, 0, std::max(log_.Count() - 1, 0));
}

bool ReviewWindow::eventFilter(QObject* watched, QEvent* e) {
    if (watched != chart_) {
        return QWidget::eventFilter(watched, e);
    }
    // Dragging over the plot chooses the stretch; the chart's own pointer work goes on.
    const auto type = e->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
        type == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(e);
        const QPoint at = mouse->position().toPoint();
        // A drag begins with the left button inside the plot; later moves may leave it, as
        // SampleAt limits them.
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton &&
            chart_->plotRect().contains(at)) {
            dragging_ = true;
            dragFrom_ = SampleAt(at.x());
            // Kept for a plain click, since stretch_ itself changes while the pointer moves.
            beforeDrag_ = stretch_;
        } else if (dragging_ && (type == QEvent::MouseButtonRelease ||
                                 (mouse->buttons() & Qt::LeftButton) != 0)) {
            const int to = SampleAt(at.x());
            const int first = std::min(dragFrom_, to);
            if (type == QEvent::MouseButtonRelease) {
                dragging_ = false;
                // Coming back to the sample where the button went down counts as a click, even
                // after moving away.
                if (to != dragFrom_) {
                    // Both ends belong to the stretch, so dragging from 30 to 20 gives first 20
                    // and a count of 11.
                    SetStretch(first, std::abs(to - dragFrom_) + 1);
                } else {
                    // A click chooses nothing.
                    stretch_ = beforeDrag_;
                    chart_->update();
                }
            } else {
                // While dragging only the band follows; the figures come at the release.
                stretch_ = {first, std::abs(to - dragFrom_) + 1};
                chart_->update();
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void ReviewWindow::DrawOverlay(QPainter& painter) {
    const QRect plot = chart_->plotRect();
    const int scroll = chart_->scrollPos();
    const int w = plot.width();
    // The whole file gets no band, which would only tint the entire plot.
    if (stretch_.first != 0 || stretch_.count != log_.Count()) {
        // Cut to the visible columns: a stretch of 50 samples from 100, with the chart scrolled to
        // 120, covers columns 0 to 29. One that is out of view gives right <= left and is not
        // drawn.
        const int left = std::max(stretch_.first - scroll, 0);
        const int right = std::min(stretch_.first + stretch_.count - scroll, w);
        if (right > left) {
            painter.fillRect(QRect(plot.left() + left, plot.top(), right - left, plot.height()),
                             kStretchBand);
        }
    }
    if (second_ == nullptr) {
        return;
    }
    // Uses the chart's own range, so equal values of both logs fall on the same row.
    ChartScale scale(chart_->min(), chart_->max(), plot.height());
    // Sample j of the second log stands in the column of the first log's sample j + offset.
    const int firstColumn = std::max(0, alignOffset_ - scroll);
    const int lastColumn = std::min(w, second_->Count() + alignOffset_ - scroll);
    // Dashes of three segments on, three off, counted in the second log's samples so that they
    // move with its data; drawn as plain segments, which costs a tenth of a dashed pen.
    painter.setRenderHint(QPainter::Antialiasing, false);
    std::vector<QLine> lines;
    for (int port : TickedPorts()) {
        lines.clear();
        // Starts at column 1 at the earliest, because each segment begins in the column before it.
        for (int x = std::max(firstColumn, 1); x < lastColumn; ++x) {
            const int j = scroll + x - alignOffset_;
            // Sample 0 has none before it to start from. With kDash at 3, the segments ending at
            // samples 1 and 2 are drawn, 3 to 5 are left out, 6 to 8 are drawn, and so on.
            if (j < 1 || j / kDash % 2 != 0) {
                continue;
            }
            const int32_t before = second_->Signal(j - 1)[port];
            const int32_t value = second_->Signal(j)[port];
            // A missing value breaks the line instead of being bridged. A ticked port that the
            // second log lacks draws nothing for the same reason.
            if (before == CHART_NO_VALUE || value == CHART_NO_VALUE) {
                continue;
            }
            lines.emplace_back(plot.left() + x - 1, plot.top() + scale.Row(before), plot.left() + x,
                               plot.top() + scale.Row(value));
        }
        // The port has the same colour in both logs; the dashes tell them apart.
        painter.setPen(QPen(QColor::fromRgb(chart_->SeriesColor(port)), 1));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
}

// The dialog doesn't block the window, so the stretch can be changed while it is open. It keeps
// the figures and the text it was given, and deletes itself when closed.
void ReviewWindow::OnMeasure() {
    const QString text = stretchLine_->text();
    auto* dialog =
        new ReviewMeasureDialog(stats_, text, SnrMeasureDialog::Windows{}.passLimit, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    measureDialog_ = dialog;
    dialog->show();
}

void ReviewWindow::OnOpen() {
    // The new window gets this window's parent, not this window, so closing this one doesn't take
    // it along.
    ChooseAndOpenReviewLog(this, chooser_, maxScale_->currentIndex(), parentWidget(), messages_);
}

void ReviewWindow::OnCompare() {
    FileRequest request;
    request.mode = FileRequest::Open;
    request.filter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString path = chooser_(this, request);
    // An empty path means the choice was cancelled.
    if (!path.isEmpty()) {
        CompareWithFile(path);
    }
}

void ReviewWindow::OnSaveComparison() {
    if (second_ == nullptr) {
        return;
    }
    FileRequest request;
    request.mode = FileRequest::Save;
    request.filter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
    request.defaultSuffix = QStringLiteral("csv");
    // "a.csv" and "b.csv" give "a_vs_b.csv". Only the last suffix is dropped, so "run.1.csv" keeps
    // "run.1".
    request.proposedName =
        QStringLiteral("%1_vs_%2.csv")
            .arg(QFileInfo(path_).completeBaseName(), QFileInfo(secondPath_).completeBaseName());
    const QString path = chooser_(this, request);
    if (path.isEmpty()) {
        return;
    }
    const std::string name = path.toLocal8Bit().toStdString();
    std::string reason;
    // Writes comparison_ as the table shows it, for the present stretch and alignment.
    const FileWriteStatus status = ReplaceWholeFile(name, ComparisonCsv(comparison_), &reason);
    if (status != FileWriteStatus::Ok) {
        Tell(FormatText("%s: %s: %s", FileWriteStatusText(status), name.c_str(), reason.c_str()));
    }
}

// Returns null once the refusal has been told, through the handler if there is one, else in a box.
// An opened window deletes itself on closing, so a caller must not use the pointer after that.
ReviewWindow* OpenReviewWindow(const QString& path, int maxScaleIndex, QWidget* parent,
                               const ReviewWindow::Messages& messages) {
    ReviewLog log;
    std::string reason;
    const std::string name = path.toLocal8Bit().toStdString();
    const ReviewLogStatus status = log.Load(name, &reason);
    if (status != ReviewLogStatus::Ok) {
        const std::string text = ReviewLogRefusal(name, status, reason);
        if (messages) {
            messages(text);
        } else {
            QMessageBox box(QMessageBox::NoIcon, QStringLiteral("PVTool"),
                            QString::fromLocal8Bit(text.c_str()), QMessageBox::Ok, parent);
            box.exec();
        }
        return nullptr;
    }
    // Made only after a load with status Ok, which means at least one sample, as the constructor
    // needs.
    auto* window = new ReviewWindow(std::move(log), path, maxScaleIndex, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetMessages(messages);
    window->show();
    return window;
}

// The asker is the widget the chooser is called for, while parent becomes the new window's parent;
// OnOpen passes two different ones.
void ChooseAndOpenReviewLog(QWidget* asker, const FileChooser& chooser, int maxScaleIndex,
                            QWidget* parent, const ReviewWindow::Messages& messages) {
    FileRequest request;
    request.mode = FileRequest::Open;
    request.filter = QStringLiteral("CSV Files (*.csv);;All Files (*)");
    request.defaultSuffix = QStringLiteral("csv");
    const QString path = chooser(asker, request);
    if (path.isEmpty()) {
        return;
    }
    ReviewWindow* window = OpenReviewWindow(path, maxScaleIndex, parent, messages);
    if (window != nullptr) {
        // Hands the chooser on, so the new window asks for files the same way instead of using its
        // default dialog.
        window->SetFileChooser(chooser);
    }
}

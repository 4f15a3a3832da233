/*
 * Runs the noise and SNR measurement as a dialog: button presses and incoming scan samples drive
 * one SnrMeasurement, and the widgets are redrawn from its state after each step. The dialog keeps
 * no phase of its own, so the enabled buttons and the status text follow from the measurement's
 * phase. Begin hands over the ports and window lengths; samples and skips then move it on, and the
 * finished results go to the done callback. A scan that stops ends the measurement without that
 * callback.
 */
#include "scan/snr_measure_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "scan/snr_table.h"

namespace {

QString PortList(const std::vector<int>& ports) {
    QStringList names;
    for (int port : ports) {
        names << QString::number(port);
    }
    return names.join(QStringLiteral(", "));
}

// The range is set before the value, because a spin box clamps to the range it has at that moment;
// a stored 90 shows as 60.
QSpinBox* SecondsBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(1, 60);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(value);
    return box;
}

}  // namespace

// The caller fills the cells: the table starts with headers and no items, and ShowTable creates
// them when it first runs.
QTableWidget* NewSnrResultTable(int rows, QWidget* parent) {
    auto* table = new QTableWidget(rows, kSnrTableColumns, parent);
    QStringList headers;
    for (const char* header : kSnrTableHeaders) {
        headers << QString::fromLatin1(header);
    }
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A port per line of text, as a list has it, so all of a chip's ports fit at once.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height follows the font, with 6 pixels to spare; as the sections are fixed, text put
    // in later does not change it.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

// Builds the widgets from the stored windows, then shows the idle state. The ports are copied and
// stay the same for the dialog's life, which is why the table's row count can be fixed here.
SnrMeasureDialog::SnrMeasureDialog(const std::vector<int>& ports, const Windows& windows,
                                   QWidget* parent)
    : QDialog(parent), ports_(ports) {
    setWindowTitle(QStringLiteral("Noise and SNR"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ports %1").arg(PortList(ports_)), this));

    auto* form = new QFormLayout;
    noTouchSec_ = SecondsBox(windows.noTouchSec, this);
    touchSec_ = SecondsBox(windows.touchSec, this);
    passLimit_ = new QSpinBox(this);
    // The default range of a spin box ends at 99, so setting the value first would cut a stored
    // limit of 200 down to 99.
    passLimit_->setRange(1, 1000);
    passLimit_->setValue(windows.passLimit);
    form->addRow(QStringLiteral("No-touch window:"), noTouchSec_);
    form->addRow(QStringLiteral("Touch window:"), touchSec_);
    form->addRow(QStringLiteral("PASS at SNR of at least:"), passLimit_);
    layout->addLayout(form);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    layout->addWidget(progress_);

    auto* buttons = new QHBoxLayout;
    begin_ = new QPushButton(QStringLiteral("Begin"), this);
    recordTouch_ = new QPushButton(QStringLiteral("Record touch"), this);
    skip_ = new QPushButton(QStringLiteral("Skip port"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* button : {begin_, recordTouch_, skip_, close}) {
        // Push buttons in a dialog are auto-default, so without this Enter in a spin box could
        // press one of them, for example Begin.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    table_ = NewSnrResultTable(static_cast<int>(ports_.size()), this);
    layout->addWidget(table_);

    connect(begin_, &QPushButton::clicked, this, &SnrMeasureDialog::OnBegin);
    connect(recordTouch_, &QPushButton::clicked, this, &SnrMeasureDialog::OnRecordTouch);
    connect(skip_, &QPushButton::clicked, this, &SnrMeasureDialog::OnSkip);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Both are needed before the size is taken: the status text and the cells count towards the
    // layout's size hint.
    ShowTable();
    Show();
    // Tall enough for every row of the largest chip.
    const int rows =
        table_->verticalHeader()->defaultSectionSize() * std::max(table_->rowCount(), 1);
    // A table's own size hint does not grow to fit its rows, so it is taken out of the dialog's
    // hint and replaced by the height of all rows, the header and 8 pixels for the frame. The
    // result is never below 420.
    resize(560, std::max(420, sizeHint().height() - table_->sizeHint().height() + rows +
                                  table_->horizontalHeader()->sizeHint().height() + 8));
}

double SnrMeasureDialog::passLimit() const {
    return passLimit_->value();
}

QString SnrMeasureDialog::statusText() const {
    return status_->text();
}

// Reads the boxes once and locks them, so the recorded windows and the limit used for the verdicts
// stay those passed to begun_. Nothing here unlocks them: another measurement needs a new dialog.
void SnrMeasureDialog::OnBegin() {
    const Windows windows{noTouchSec_->value(), touchSec_->value(), passLimit_->value()};
    for (QSpinBox* box : {noTouchSec_, touchSec_, passLimit_}) {
        box->setEnabled(false);
    }
    // The boxes hold seconds and the measurement takes milliseconds, the unit of the sample times:
    // 5 s becomes 5000.
    measurement_.Begin(ports_, windows.noTouchSec * 1000, windows.touchSec * 1000);
    if (begun_) {
        begun_(windows);
    }
    ShowTable();
    Show();
}

void SnrMeasureDialog::OnRecordTouch() {
    measurement_.BeginTouch();
    Show();
}

// Skipping the last open port can finish the measurement without another sample, so the done
// callback is made here as well as in OnSample.
void SnrMeasureDialog::OnSkip() {
    measurement_.SkipPort();
    ShowTable();
    Show();
    if (measurement_.phase() == SnrMeasurement::DONE && done_) {
        done_(measurement_.results(), passLimit());
    }
}

// A true result from the measurement means the table and the controls are redrawn, and the results
// are handed over if that step reached DONE. Otherwise only the progress can have changed.
void SnrMeasureDialog::OnSample(int64_t timeMs, const int32_t* raw, int portCount) {
    if (measurement_.OnSample(timeMs, raw, portCount)) {
        ShowTable();
        Show();
        if (measurement_.phase() == SnrMeasurement::DONE && done_) {
            done_(measurement_.results(), passLimit());
        }
        return;
    }
    // The bar moves in hundredths of a window, so most samples repaint nothing.
    const int percent = static_cast<int>(std::floor(measurement_.Progress() * 100));
    if (percent != shownPercent_) {
        Show();
    }
}

// The table keeps what it shows, and done_ is not called, so an unfinished table is not handed
// over.
void SnrMeasureDialog::OnScanStopped() {
    measurement_.Stop();
    Show();
}

// Leaves the table alone; callers whose step may have changed the results call ShowTable too.
void SnrMeasureDialog::Show() {
    const SnrMeasurement::Phase phase = measurement_.phase();
    const int port = measurement_.currentPort();
    const double progress = measurement_.Progress();
    shownPercent_ = static_cast<int>(std::floor(progress * 100));
    progress_->setValue(shownPercent_);
    QString text;
    switch (phase) {
        case SnrMeasurement::IDLE:
            text = QStringLiteral("Keep every button untouched, then press Begin.");
            break;
        case SnrMeasurement::NO_TOUCH:
            text = QStringLiteral("Recording without touch (%1 s): keep every button untouched.")
                       .arg(measurement_.noTouchMs() / 1000);
            break;
        case SnrMeasurement::WAIT_TOUCH:
            text = QStringLiteral("Touch port %1 and hold, then press Record touch.").arg(port);
            break;
        case SnrMeasurement::TOUCH:
            text = QStringLiteral("Recording the touch on port %1 (%2 s): keep holding.")
                       .arg(port)
                       .arg(measurement_.touchMs() / 1000);
            break;
        case SnrMeasurement::DONE:
            text = QStringLiteral("Done.");
            break;
        case SnrMeasurement::STOPPED:
            text = QStringLiteral("The scan stopped: the measurement ended before its end.");
            break;
    }
    // Show also runs for each new percent, when the text is mostly the same, so the label is
    // touched only when the words differ.
    if (status_->text() != text) {
        status_->setText(text);
    }
    // The buttons enforce the order of the steps: Begin only before the first window, Record touch
    // only while a touch is awaited. Skip also works during a touch recording, so a port can be
    // given up halfway.
    begin_->setEnabled(phase == SnrMeasurement::IDLE);
    recordTouch_->setEnabled(phase == SnrMeasurement::WAIT_TOUCH);
    skip_->setEnabled(phase == SnrMeasurement::WAIT_TOUCH || phase == SnrMeasurement::TOUCH);
}

// Rows and results are matched by index, so the results must come in the order of ports_. A row
// without a result yet shows its port number and blanks.
void SnrMeasureDialog::ShowTable() {
    const std::vector<SnrPortResult>& results = measurement_.results();
    for (int row = 0; row < table_->rowCount(); ++row) {
        std::vector<std::string> cells;
        if (static_cast<std::size_t>(row) < results.size()) {
            cells = SnrTableCells(results[static_cast<std::size_t>(row)], passLimit());
        } else {
            cells.assign(kSnrTableColumns, std::string());
            cells[0] = std::to_string(ports_[static_cast<std::size_t>(row)]);
        }
        for (int column = 0; column < kSnrTableColumns; ++column) {
            const QString text = QString::fromStdString(cells[static_cast<std::size_t>(column)]);
            QTableWidgetItem* item = table_->item(row, column);
            // Items are made on the first pass, from the constructor, and reused later; the table
            // owns them once set.
            if (item == nullptr) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(row, column, item);
            }
            item->setText(text);
            // The last column holds the verdict, coloured by its text. Anything else, such as the
            // blank of a port not yet recorded, is black.
            if (column == kSnrTableColumns - 1) {
                item->setForeground(text == QLatin1String("PASS")   ? QColor(0x00, 0x80, 0x00)
                                    : text == QLatin1String("FAIL") ? QColor(0xFF, 0x00, 0x00)
                                                                    : QColor(Qt::black));
            }
        }
    }
}

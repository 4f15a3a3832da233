/*
 * Shows noise and SNR figures, one row per port, with a verdict against a limit the user can
 * change. The figures are copied when the dialog is made, so a later change of the stretch leaves
 * them as they are. Each change of the limit runs ShowTable, which writes all cells anew.
 */
#include "scan/review_measure_dialog.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "scan/snr_measure_dialog.h"
#include "scan/snr_table.h"

ReviewMeasureDialog::ReviewMeasureDialog(const std::vector<PortLogStats>& stats,
                                         const QString& stretchText, int passLimit, QWidget* parent)
    : QDialog(parent), stats_(stats) {
    setWindowTitle(QStringLiteral("Noise and SNR"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(stretchText, this));
    auto* form = new QFormLayout;
    passLimit_ = new QSpinBox(this);
    passLimit_->setRange(1, 1000);
    passLimit_->setValue(passLimit);
    form->addRow(QStringLiteral("PASS at SNR of at least:"), passLimit_);
    layout->addLayout(form);

    table_ = NewSnrResultTable(static_cast<int>(stats_.size()), this);
    table_->setAccessibleName(QStringLiteral("Noise and SNR table"));
    layout->addWidget(table_);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setAutoDefault(false);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Connected after the value was set: ShowTable writes to table_, which did not exist at that
    // point. The direct call below does the first filling.
    connect(passLimit_, &QSpinBox::valueChanged, this, &ReviewMeasureDialog::ShowTable);
    ShowTable();
    // Comes after the filling, since the widths follow the cells' texts, and the dialog's width
    // follows the columns.
    table_->resizeColumnsToContents();
    resize(table_->horizontalHeader()->length() + 40, 420);
}

void ReviewMeasureDialog::ShowTable() {
    const double limit = passLimit_->value();
    for (std::size_t row = 0; row < stats_.size(); ++row) {
        // A port never touched in the stretch reads as the live table's skipped port.
        const std::vector<std::string> cells = SnrTableCells(stats_[row].snr, limit);
        for (int column = 0; column < kSnrTableColumns; ++column) {
            QString text = QString::fromStdString(cells[static_cast<std::size_t>(column)]);
            // The last column carries the verdict, which would mean little without a touch.
            if (column == kSnrTableColumns - 1 && !stats_[row].snr.touched) {
                text = QStringLiteral("no touch");
            }
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (text == QLatin1String("FAIL")) {
                item->setForeground(QColor(0xC0, 0x00, 0x00));
            } else if (text == QLatin1String("PASS")) {
                item->setForeground(QColor(0x00, 0x80, 0x00));
            }
            // The table owns the item and deletes the one it replaces.
            table_->setItem(static_cast<int>(row), column, item);
        }
    }
}

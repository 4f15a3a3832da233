/*
 * Builds its window once, from a finished list of differences: a summary line over a four-column
 * list over a Close button. The rows are text made from the differences here, so later register
 * writes do not change what is shown.
 */
#include "regedit/reg_compare_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/config_list_ctrl.h"
#include "ui/dialog_units.h"

RegCompareDlg::RegCompareDlg(const std::string& path, const std::vector<RegDifference>& differences,
                             QWidget* parent)
    : QDialog(parent), list_(new ConfigListCtrl(this)), summary_(new QLabel(this)) {
    // Closing deletes the object, so it must be created with new, and a caller's plain pointer
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Compare with dump"));
    // Set before the size at the end is worked out, which takes its units from font().
    setFont(DialogUnits::DialogFont());

    const QString file = QString::fromLocal8Bit(path.c_str());
    summary_->setText(
        differences.size() == 1
            ? QStringLiteral("1 register differs from %1").arg(file)
            : QStringLiteral("%1 registers differ from %2").arg(differences.size()).arg(file));
    summary_->setWordWrap(true);

    list_->SetColumns(QString::fromLatin1(kColumns));
    list_->SetCheckMode(CHECK_NONE);
    list_->SetGridLines(true);
    list_->EnableSortHeader(true);
    for (const RegDifference& d : differences) {
        // Four digits with leading zeros keep text order equal to address order: 00A0 comes before
        // 0100.
        const int row = list_->InsertRow(
            list_->GetRowCount(), QString::asprintf("%04X", static_cast<unsigned>(d.address)));
        list_->SetCellText(
            row, 1, d.page.empty() ? QStringLiteral("-") : QString::fromLatin1(d.page.c_str()));
        list_->SetCellText(row, 2, QString::asprintf("%02X", static_cast<unsigned>(d.chipValue)));
        list_->SetCellText(row, 3, QString::asprintf("%02X", static_cast<unsigned>(d.fileValue)));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    // Wide enough for the four columns and a scroll bar.
    const DialogUnits units(font());
    resize(units.ToPixels(180, 220));
}

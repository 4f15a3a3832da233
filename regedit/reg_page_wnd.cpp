#include "regedit/reg_page_wnd.h"

#include <QKeyEvent>
#include <algorithm>

#include "chip/chip_device.h"
#include "link/format_text.h"
#include "regedit/reg_grid.h"
#include "regedit/user_write.h"
#include "regedit/write_journal.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_units.h"
#include "ui/log_route.h"

namespace {

constexpr int kBytesPerRow = 16;
// The grid shows at most this many bytes of a page; every page of the table is smaller.
constexpr int kMaxShown = 256;

}  // namespace

RegPageWnd::RegPageWnd(ChipDevice& chip, LogRoute* log, MessageCallback messages, QWidget* parent,
                       WriteJournal* journal)
    : QWidget(parent),
      chip_(chip),
      log_(log),
      messages_(std::move(messages)),
      journal_(journal),
      grid_(new RegGrid(this)) {
    DialogUnits::SetControlId(grid_, kGridId);
    connect(grid_, &ConfigListCtrl::listEditChanged, this, &RegPageWnd::OnEditCommitted);
    // An unchanged cell is written again only when the user pressed Enter on it: browsing the
    // grid (a click elsewhere, Tab, the arrow keys) opens and closes editors without a write.
    connect(grid_, &ConfigListCtrl::listEditUnchanged, this,
            [this](int row, int listColumn, bool confirmed) {
                if (confirmed) {
                    OnEditCommitted(row, listColumn);
                } else {
                    grid_->dropEditOrigins();
                }
            });
    FitToParent(grid_);
}

void RegPageWnd::setupPage(const RegPageDesc& desc) {
    desc_ = desc;
    kind_ = desc.kind;
    start_ = static_cast<uint16_t>(desc.start);
    base_ = desc.base;
    count_ = desc.end - desc.start + 1;
    const int rows = std::min((desc.end - desc.start + kBytesPerRow) / kBytesPerRow, 16);
    const int byteColumns = std::min(count_, kBytesPerRow);
    values_.assign(static_cast<size_t>(count_), 0);
    previous_.assign(static_cast<size_t>(count_), 0);
    grid_->setupGrid(rows, byteColumns, base_);
    grid_->setAccessibleName(QString::fromLatin1(desc.name));  // as its tab reads
    for (int p = 0; p < std::min(count_, kMaxShown); ++p) {
        grid_->setCellByte(p / kBytesPerRow, p % kBytesPerRow, 0);
    }
    if (base_ < 0x1000) {
        grid_->setRowLabels(rows, base_);
    }
}

void RegPageWnd::refreshPage() {
    if (grid_->isEditing() || kind_ == -1) {
        return;
    }
    if (!marksHeld_) {
        ClearCompareMarks();
    }
    previous_ = values_;
    const int n = std::min(count_, kMaxShown);
    // Read aside: after a failed read values_ still holds what the chip was last seen to hold.
    std::vector<uint8_t> read(static_cast<size_t>(n));
    if (chip_.ReadRegisters(start_, read.data(), n) == 0) {
        // Once a second while the chip does not answer: counted, not repeated in full.
        const std::string reason = chip_.GetErrorText();
        LogRepeatableErrorToMainWindow(log_, reason, chip_.GetErrorIsDevice());
        return;
    }
    std::copy(read.begin(), read.end(), values_.begin());
    for (int p = 0; p < n; ++p) {
        const int row = p / kBytesPerRow;
        const int column = p % kBytesPerRow;
        const size_t i = static_cast<size_t>(p);
        if (values_[i] == previous_[i]) {
            if (grid_->cellTextColour(row, column) != RegGrid::kUnchangedColour) {
                grid_->setCellTextColour(row, column, RegGrid::kUnchangedColour, false);
                grid_->setCellByte(row, column, values_[i]);
            }
        } else {
            if (grid_->cellTextColour(row, column) != RegGrid::kChangedColour) {
                grid_->setCellTextColour(row, column, RegGrid::kChangedColour, false);
            }
            grid_->setCellByte(row, column, values_[i]);
        }
    }
    emit valuesChanged();
}

void RegPageWnd::OnEditCommitted(int row, int listColumn) {
    RegGrid::CommittedEdit edit;
    const int position = (listColumn - 1) + kBytesPerRow * row;
    // What the register was last seen to hold: the cell's value when no press recorded one.
    const unsigned known = listColumn > 0 && row >= 0 && position < count_
                               ? values_[static_cast<size_t>(position)]
                               : 0;
    const bool taken = grid_->takeCommittedEdit(row, listColumn, &edit, known);
    if (listColumn > 0 && position >= count_) {
        // Past the page's last register (a short last row): there is nothing to write, and
        // the cell goes back to empty rather than showing a value no register holds.
        grid_->clearCell(row, listColumn - 1);
        return;
    }
    if (!taken) {
        messages_("Invalid input");
        return;
    }
    if (edit.byteColumn == -1) {
        return;
    }
    WriteByUser(edit.byteColumn + kBytesPerRow * edit.row,
                static_cast<uint8_t>(edit.newValue & 0xFF), edit.oldValue);
}

void RegPageWnd::WriteByUser(int p, uint8_t value, unsigned oldValue) {
    if (p < 0 || p >= std::min(count_, kMaxShown)) {
        return;
    }
    uint32_t readBack = 0;
    if (!WriteRegisterByUser(writeRoute(), static_cast<uint16_t>(start_ + p), 1, value,
                             &readBack)) {
        // The chip was not seen to take the typed value: show what it was last seen to hold,
        // in the colour the cell had.
        grid_->setCellByte(p / kBytesPerRow, p % kBytesPerRow, values_[static_cast<size_t>(p)]);
        return;
    }
    ShowWritten(p, 1, readBack, oldValue);
}

void RegPageWnd::WriteFieldByUser(const RegDef& reg, const RegField& field, uint32_t value) {
    const int p = static_cast<int>(reg.address) - start_;
    const int bytes = RegisterBytes(reg);
    if (p < 0 || p + bytes > std::min(count_, kMaxShown)) {
        return;
    }
    uint32_t read = 0;
    uint32_t readBack = 0;
    if (WriteFieldReadFirst(writeRoute(), reg, field, value, &read, &readBack)) {
        ShowWritten(p, bytes, readBack, read);
    }
}

UserWriteRoute RegPageWnd::writeRoute() const {
    return {&chip_, log_, journal_, onRegisterWrite_};
}

void RegPageWnd::ShowWritten(int p, int bytes, uint32_t readBack, uint32_t oldValue) {
    for (int i = 0; i < bytes; ++i) {
        const int at = p + i;
        const uint8_t byte = static_cast<uint8_t>(readBack >> (8 * i) & 0xFF);
        const int row = at / kBytesPerRow;
        const int column = at % kBytesPerRow;
        grid_->setCellByte(row, column, byte);
        values_[static_cast<size_t>(at)] = byte;
        if (byte != (oldValue >> (8 * i) & 0xFF)) {
            grid_->setCellTextColour(row, column, RegGrid::kChangedColour, true);
        }
    }
    emit valuesChanged();
}

void RegPageWnd::HoldCompareMarks(const std::vector<int>& positions) {
    ClearCompareMarks();
    for (int p : positions) {
        if (p >= 0 && p < std::min(count_, kMaxShown)) {
            marks_.push_back(p);
            grid_->SetCellBkColor(p / kBytesPerRow, p % kBytesPerRow + 1,
                                  RegGrid::kCompareMarkColour, false);
        }
    }
    marksHeld_ = true;
    grid_->viewport()->update();
}

void RegPageWnd::ClearCompareMarks() {
    if (marks_.empty()) {
        return;
    }
    for (int p : marks_) {
        grid_->SetCellBkColor(p / kBytesPerRow, p % kBytesPerRow + 1, -1, false);
    }
    marks_.clear();
    grid_->viewport()->update();
}

void RegPageWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitToParent(grid_);
}

void RegPageWnd::keyPressEvent(QKeyEvent* event) {
    if (!SwallowDialogKeys(event)) {
        QWidget::keyPressEvent(event);
    }
}

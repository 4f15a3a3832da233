#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "regedit/message_callback.h"
#include "regedit/reg_map.h"
#include "regedit/reg_page_table.h"
#include "regedit/user_write.h"

class ChipDevice;
class LogRoute;
class RegGrid;
class WriteJournal;

// One register page of the Reg/Mem page: a grid of the page's bytes, read from the chip on
// every refresh with the bytes that changed since the last one in red, and a byte written to
// the chip when the user commits an edit of its cell. User writes and chip errors go to the
// chip window's log, and the writes the chip took into its write journal; neither Enter nor
// Escape leaves the page. Cells found different from a dump file can be marked.
class RegPageWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGridId = 1000;

    // The chip, the log route and the journal are the chip window's; the page owns none.
    RegPageWnd(ChipDevice& chip, LogRoute* log, MessageCallback messages, QWidget* parent = nullptr,
               WriteJournal* journal = nullptr);

    // Once, right after creation: takes the page's range and lays out its grid, all bytes 00.
    void setupPage(const RegPageDesc& desc);
    // Reads the page from the chip and shows it. Does nothing before setup or while the user
    // is editing a cell; on a failed read logs the error and leaves the grid as it was.
    void refreshPage();

    // Writes a byte of the page (position p) as a committed edit of its cell does: the log
    // line, the write with the pair rule, the journal, the hook, the value read back in the
    // cell, red when it differs from oldValue.
    void WriteByUser(int p, uint8_t value, unsigned oldValue);

    // A field edited by name: the register read from the chip first, then written once with
    // only the field's bits changed, through the same path; the bytes read back shown.
    void WriteFieldByUser(const RegDef& reg, const RegField& field, uint32_t value);

    // Called after each register write of an edit that the chip took.
    void SetOnRegisterWrite(std::function<void()> hook) { onRegisterWrite_ = std::move(hook); }

    RegGrid* grid() const { return grid_; }
    const RegPageDesc& desc() const { return desc_; }
    int kind() const { return kind_; }
    int count() const { return count_; }
    // The register values as last read or written, one per page position.
    const std::vector<uint8_t>& values() const { return values_; }

    // Marks the cells of the page positions (background kCompareMarkColour), replacing earlier
    // marks. They stay while held; once released, the next refresh takes them away.
    void HoldCompareMarks(const std::vector<int>& positions);
    void ReleaseCompareMarks() { marksHeld_ = false; }
    const std::vector<int>& compareMarks() const { return marks_; }

signals:
    // values() changed: after a refresh that read the page, or a write read back.
    void valuesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnEditCommitted(int row, int listColumn);
    UserWriteRoute writeRoute() const;
    // The bytes of a register written from page position p, read back: cells, values, red
    // where they differ from oldValue.
    void ShowWritten(int p, int bytes, uint32_t readBack, uint32_t oldValue);
    void ClearCompareMarks();

    ChipDevice& chip_;
    LogRoute* log_;
    MessageCallback messages_;
    WriteJournal* journal_;
    RegGrid* grid_;
    RegPageDesc desc_{};
    int32_t kind_ = -1;
    uint16_t start_ = 0;
    int32_t base_ = 0;
    int32_t count_ = 0;
    std::vector<uint8_t> values_;
    std::vector<uint8_t> previous_;
    std::vector<int> marks_;  // page positions
    bool marksHeld_ = false;
    std::function<void()> onRegisterWrite_;
};

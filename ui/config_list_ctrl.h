#pragma once

#include <QPersistentModelIndex>
#include <QString>
#include <QTableView>
#include <functional>

#include "ui/column_def.h"

class ConfigListModel;
class ConfigListDelegate;
class QLineEdit;

// Values of the four notifications, kept as the numbers the rest of the program knows them by
// (the application message base 0x8000 plus 10000 to 10003); also the QEvent types of the
// posted ones.
constexpr int WM_LIST_CHECKCHANGED = 0xA710;
constexpr int WM_LIST_SORTED = 0xA711;
constexpr int WM_LIST_EDITCHANGED = 0xA712;
constexpr int WM_LIST_EDITUNCHANGED = 0xA713;

// Behaviour of the row check boxes. 0 shows none; 1 and every other value give boxes that each
// toggle on their own (the scan page passes 4).
enum CheckMode : int {
    CHECK_NONE = 0,
    CHECK_FREE = 1,
};

// Bits describing a row's state and selecting rows. A row always holds one bit of each pair.
// A selector matches a row when it is not 0 and either contains ROW_ANY or all its bits are in
// the row's state.
enum RowStateMask : int {
    ROW_ANY = 0x01,  // only as a selector
    ROW_SELECTED = 0x02,
    ROW_UNSELECTED = 0x04,
    ROW_CHECKED = 0x08,
    ROW_UNCHECKED = 0x10,
    ROW_FOCUSED = 0x20,
    ROW_UNFOCUSED = 0x40,
};

// The program's table widget: a report list with a column specification string, a text and a
// background colour per cell (0x00BBGGRR, red in the low byte), row check boxes, an in-place
// cell editor with keyboard movement between cells, and sorting by a header click that
// recognises hexadecimal and decimal numbers, dates and text.
//
// Editing: a first click selects a row, a second click on a cell of the selected row edits
// that cell, a click while editing only commits, a click on a check box never edits. Keys
// while editing: Tab commits and edits the next column (wrapping to 0; in a one-column list the
// same cell again), Shift+Tab the previous one (wrapping to the last), Enter commits, Escape
// cancels, Up/Down commit and edit the cell above/below; any other key the editor does not use
// goes nowhere. An unchanged commit tells whether Enter made it (confirmed), so a parent can
// tell a value confirmed again from a cell the user only passed through. Space is swallowed while
// not editing, so the keyboard never toggles a box.
//
// Colour setters with redraw false only store the colour: a caller colouring many cells per
// tick repaints once at the end (update() on the viewport, or any later repaint).
class ConfigListCtrl : public QTableView {
    Q_OBJECT
public:
    // The mouse message that changed a check box: event type and button of the press. The
    // platform list toggles a box on a left press or a left double click only.
    enum MouseMessage {
        LeftButtonDown,
        LeftButtonDblClk,
        MiddleButtonDown,
        MiddleButtonDblClk,
        RightButtonDown,
        RightButtonDblClk,
    };
    Q_ENUM(MouseMessage)

    explicit ConfigListCtrl(QWidget* parent = nullptr);
    ~ConfigListCtrl() override;

    // Columns. Every operation that changes columns ends an open edit (commit) first.
    // Deletes all rows and columns and appends the columns of the string (see
    // ParseColumnDefs); true when at least one column was inserted.
    bool SetColumns(const QString& text);
    // Inserts before index (appends past the end); the new index or -1. Every row gets the
    // window-text and window colours at that index.
    int InsertColumn(int index, const QString& heading, ColumnAlign align, int width);
    bool DeleteColumn(int index);
    void DeleteAllColumns();
    int GetColumnCount() const;

    // Rows.
    // Ends the edit, forgets the sort; the new row's index or -1.
    int InsertRow(int index, const QString& text);
    // Commits the edit, or cancels it when it is on this row; with selectNext selects the row
    // after it.
    bool DeleteRow(int row, bool selectNext);
    // Cancels the edit; deletes the rows the selector matches (all with ROW_ANY); how many.
    int DeleteRows(int selector);
    int GetRowCount() const;
    // Ends the edit, forgets the sort. False for a cell that does not exist.
    bool SetCellText(int row, int column, const QString& text);
    QString GetCellText(int row, int column) const;

    // Colours: one cell, the whole row (column out of range), the whole column (row out of
    // range) or every cell (both out of range). -1 is the palette's text / base colour.
    void SetCellTextColor(int row, int column, int color, bool redraw);
    void SetCellBkColor(int row, int column, int color, bool redraw);
    // -1 when the cell does not exist.
    int GetCellTextColor(int row, int column) const;
    int GetCellBkColor(int row, int column) const;

    void SetGridLines(bool on);
    // Ends the edit; mode 0 removes the boxes, any other mode shows them (all cleared).
    void SetCheckMode(int mode);
    int GetCheckMode() const { return checkMode; }
    bool SetRowCheck(int row, bool checked);
    bool GetRowCheck(int row) const;

    // In-place editing.
    void EnableEditing(bool on);
    // Makes the headers clickable (sorting) or not; off forgets the sort.
    bool EnableSortHeader(bool on);
    bool StartEdit(int row, int column);
    // True when the edit was committed with a changed text. Posts WM_LIST_EDITCHANGED or,
    // committed unchanged, WM_LIST_EDITUNCHANGED; nothing when cancelled.
    bool EndEdit(bool commit);
    bool IsEditing() const;
    QLineEdit* GetEditor() const { return editor; }
    int GetEditRow() const { return editRow; }
    int GetEditColumn() const { return editColumn; }

    // A cell's accessible description, asked for when a screen reader reads the cell; none
    // unless set (see ConfigListModel::SetDescriptionSource).
    void SetCellDescriptions(std::function<QString(int row, int column)> source);

    // Sorting. Ignored when the column does not exist or the headers are not clickable.
    void SortByColumn(int column, bool ascending);
    int GetSortColumn() const { return sortColumn; }
    bool GetSortAscending() const { return sortAscending; }

    // While held, cell text changes reach the cells but not the screen; releasing asks once
    // for the repaint of every cell changed meanwhile. A caller that changes the cells more
    // often than the eye can follow (the scan page, every tick) shows only some of the changes.
    void HoldScreenUpdates(bool hold);

    // Row state (RowStateMask).
    int CountRows(int selector) const;
    // The first matching row after `after` (from row 0 when after < 0); -1 when none.
    int FindRow(int selector, int after) const;
    int GetRowState(int row) const;
    bool ApplyRowState(int row, int bits);
    int ApplyToRows(int selector, int bits);

signals:
    // WM_LIST_CHECKCHANGED, sent: a click changed the row's check box.
    void listCheckChanged(int row, ConfigListCtrl::MouseMessage message);
    // WM_LIST_SORTED, sent: rows sorted by column; ascending 1 or 0.
    void listSorted(int column, int ascending);
    // WM_LIST_EDITCHANGED, posted: the edit of the cell was committed with a new text, which
    // the cell already shows.
    void listEditChanged(int row, int column);
    // WM_LIST_EDITUNCHANGED, posted: the edit of the cell was committed unchanged; confirmed
    // when Enter closed it, false when a click elsewhere or a key that moves the editor did.
    void listEditUnchanged(int row, int column, bool confirmed);

protected:
    // Sets a cell's text (and forgets the sort) without ending an open edit, for a derived
    // control that rewrites cells while the user may be editing another; false for no cell.
    bool WriteCellText(int row, int column, const QString& text);

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // EndEdit; confirmed: Enter closed the editor.
    bool CloseEditor(bool commit, bool confirmed);
    void MarkDirty(int row, int column);
    void HandlePress(QMouseEvent* e);
    bool OnCheckBox(int row, int column, const QPoint& pos) const;
    // Acts on a key of the table (apply false: only tells whether it would be consumed).
    bool HandleKey(const QKeyEvent* e, bool apply);
    // HandleKey for a ShortcutOverride or KeyPress event, accepting what it takes.
    bool ClaimKey(QEvent* e);
    void OnHeaderClicked(int column);
    void ForgetSort();
    void SelectOnly(int row, int column);
    void PlaceEditor();
    void RewriteRows(const std::vector<int>& order);
    void SetCellColor(int row, int column, int color, bool text, bool redraw);
    int WindowTextColor() const;
    int WindowColor() const;

    ConfigListModel* model_;
    ConfigListDelegate* delegate_;
    bool forwardingPress_ = false;
    QRect dirtyRect_;  // cells changed since the last paint, in viewport pixels
    bool updatesHeld_ = false;
    bool updateWaiting_ = false;  // dirtyRect_ holds changes the screen has not been asked for
    QPersistentModelIndex hover_;

    QLineEdit* editor;  // owned; hidden while browsing
    bool editingEnabled = false;
    int editRow = -1;
    int editColumn = -1;
    int checkMode = CHECK_FREE;
    ColumnAlign editorAlign = ALIGN_LEFT;
    int sortColumn = -1;
    bool sortAscending = true;
};

// Moves and sizes the window to cover its parent's whole client area.
void FitToParent(QWidget* window);

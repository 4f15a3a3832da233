/*
 * Extends QTableView into a list with one in-place line editor, check boxes in column 0, sorting
 * by header click and row-state queries. Texts, colours and checks live in the model, while
 * selection and focus belong to the view's selection model. Presses run through HandlePress and
 * keys through ClaimKey and HandleKey; both end up in StartEdit or CloseEditor, whose outcome is
 * posted and becomes a signal in event(). The edited cell is held as plain row and column numbers,
 * so operations that insert, delete or reorder rows or columns close the editor first.
 */
#include "ui/config_list_ctrl.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "ui/cell_sort_key.h"
#include "ui/column_def.h"
#include "ui/config_list_delegate.h"
#include "ui/config_list_model.h"
#include "ui/config_list_painter.h"

namespace {

// The posted edit notifications travel as events to the control itself, so the parent learns
// of an edit only after the operation that closed the editor has returned, however it
// connected to the signal.
class ListEditEvent : public QEvent {
public:
    // Carries its own copy of the cell, because by the time it is delivered editRow and editColumn
    // have been reset or already name the next cell.
    ListEditEvent(int type, int row, int column, bool confirmed)
        : QEvent(static_cast<QEvent::Type>(type)), row(row), column(column), confirmed(confirmed) {}
    const int row;
    const int column;
    const bool confirmed;  // closed by Enter
};

// A selector matches when each of its bits is in the state, so ROW_SELECTED | ROW_CHECKED needs a
// row that is both. ROW_ANY overrides the other bits, and a selector of 0 matches nothing.
bool Matches(int selector, int state) {
    return selector != 0 && ((selector & ROW_ANY) != 0 || (selector & state) == selector);
}

// HandlePress passes on left, middle and right presses alone, so the default case stands for the
// left button.
ConfigListCtrl::MouseMessage ToMouseMessage(const QMouseEvent* e) {
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    switch (e->button()) {
        case Qt::MiddleButton:
            return dbl ? ConfigListCtrl::MiddleButtonDblClk : ConfigListCtrl::MiddleButtonDown;
        case Qt::RightButton:
            return dbl ? ConfigListCtrl::RightButtonDblClk : ConfigListCtrl::RightButtonDown;
        default:
            return dbl ? ConfigListCtrl::LeftButtonDblClk : ConfigListCtrl::LeftButtonDown;
    }
}

}  // namespace

ConfigListCtrl::ConfigListCtrl(QWidget* parent) : QTableView(parent) {
    model_ = new ConfigListModel(this);
    delegate_ = new ConfigListDelegate(model_, this);
    setModel(model_);
    setItemDelegate(delegate_);

    // Report view: whole rows selected, no built-in editing, Tab leaves the list.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Sorting is done by OnHeaderClicked and SortByColumn; Qt's own would react to the same header
    // clicks.
    setSortingEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    // Allows a column of width 0, the smallest that InsertColumn asks for.
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, &ConfigListCtrl::OnHeaderClicked);
    // Resizing or moving a section shifts the cell under an open editor. PlaceEditor returns at
    // once when nothing is being edited, so it can be connected permanently.
    connect(header, &QHeaderView::sectionResized, this, &ConfigListCtrl::PlaceEditor);
    connect(header, &QHeaderView::sectionMoved, this, &ConfigListCtrl::PlaceEditor);

    // A child of the viewport, so that the rectangles visualRect returns can be used as its
    // geometry without conversion.
    editor = new QLineEdit(viewport());
    editor->hide();
    // Lets ClaimKey see Tab, Enter, Escape and the arrows before the line edit handles them.
    editor->installEventFilter(this);
}

ConfigListCtrl::~ConfigListCtrl() {
    // Rows before the editor, as the list window's destruction does it; the model and the
    // editor are children and go with the widget.
    editor->removeEventFilter(this);
    model_->RemoveAllRows();
}

int ConfigListCtrl::WindowTextColor() const {
    return ToColorRef(palette().color(QPalette::Text));
}
int ConfigListCtrl::WindowColor() const {
    return ToColorRef(palette().color(QPalette::Base));
}

// --- columns ---------------------------------------------------------------------------------

bool ConfigListCtrl::SetColumns(const QString& text) {
    // The open edit is committed, and so announced, before its row goes. The result is true as
    // soon as one column of the new specification could be inserted.
    EndEdit(true);
    model_->RemoveAllRows();
    DeleteAllColumns();
    bool inserted = false;
    for (const ColumnDef& column : ParseColumnDefs(text.toStdString())) {
        int index = InsertColumn(GetColumnCount(), QString::fromStdString(column.heading),
                                 column.align, column.width);
        inserted = inserted || index >= 0;
    }
    return inserted;
}

int ConfigListCtrl::InsertColumn(int index, const QString& heading, ColumnAlign align, int width) {
    EndEdit(true);
    model_->SetDefaultColors(WindowTextColor(), WindowColor());
    if (index < 0 || !model_->InsertColumn(index, heading, align)) {
        return -1;
    }
    // An index past the end reports the place the column really got: with three columns after the
    // insertion, 10 becomes 2. The width must be set on that index, not on the one passed in.
    index = std::min(index, GetColumnCount() - 1);
    horizontalHeader()->resizeSection(index, std::max(width, 0));
    return index;
}

bool ConfigListCtrl::DeleteColumn(int index) {
    EndEdit(true);
    return model_->RemoveColumn(index);
}

void ConfigListCtrl::DeleteAllColumns() {
    while (GetColumnCount() > 0) {
        DeleteColumn(0);
    }
}

int ConfigListCtrl::GetColumnCount() const {
    return horizontalHeader()->count();
}

// --- rows ------------------------------------------------------------------------------------

int ConfigListCtrl::InsertRow(int index, const QString& text) {
    EndEdit(true);
    // A new row need not fit the sorted order, so the next header click has to start again with
    // ascending.
    ForgetSort();
    // Handed over before each insertion, so that the model has the palette's present colours and
    // not those from construction.
    model_->SetDefaultColors(WindowTextColor(), WindowColor());
    if (index < 0 || !model_->InsertRow(index, text)) {
        return -1;
    }
    return std::min(index, GetRowCount() - 1);
}

bool ConfigListCtrl::DeleteRow(int row, bool selectNext) {
    // An edit in the row about to go is dropped without a notification; an edit in another row is
    // committed, since its text remains.
    EndEdit(row != editRow);
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    // The successor is selected under its present number, before the removal shifts it: deleting
    // row 2 of 5 selects row 3, which then becomes row 2. Deleting the last row selects nothing.
    // The selection is added to, not replaced.
    if (selectNext && row + 1 < GetRowCount()) {
        selectionModel()->select(model_->index(row + 1, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return model_->RemoveRow(row);
}

int ConfigListCtrl::DeleteRows(int selector) {
    EndEdit(false);
    // The earlier setting is restored at the end, so a caller that had already switched updates
    // off keeps them off.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    int deleted = 0;
    if ((selector & ROW_ANY) != 0) {
        deleted = GetRowCount();
        model_->RemoveAllRows();
    } else if (selector != 0) {
        // Runs from the bottom up, because removing a row renumbers only the rows below it, and
        // those have been tested already.
        for (int row = GetRowCount() - 1; row >= 0; --row) {
            if (Matches(selector, GetRowState(row))) {
                model_->RemoveRow(row);
                ++deleted;
            }
        }
    }
    setUpdatesEnabled(updates);
    return deleted;
}

int ConfigListCtrl::GetRowCount() const {
    return model_->RowCount();
}

bool ConfigListCtrl::SetCellText(int row, int column, const QString& text) {
    EndEdit(true);
    return WriteCellText(row, column, text);
}

// Writes without closing the editor; SetCellText is the variant that commits an open edit first.
// The remembered sort goes because the new text may break the column's order.
bool ConfigListCtrl::WriteCellText(int row, int column, const QString& text) {
    ForgetSort();
    if (!model_->SetText(row, column, text)) {
        return false;
    }
    MarkDirty(row, column);
    return true;
}

void ConfigListCtrl::MarkDirty(int row, int column) {
    // One growing rectangle rather than a rectangle per cell: the paint that follows then
    // clips to a single rectangle, which is much cheaper than a region of many.
    dirtyRect_ = dirtyRect_.united(visualRect(model_->index(row, column)));
    // While updates are held the rectangle just keeps growing. Cells in rows 2 and 9 of one column
    // give a single rectangle that also takes in rows 3 to 8.
    if (updatesHeld_) {
        updateWaiting_ = true;
        return;
    }
    viewport()->update(dirtyRect_);
}

void ConfigListCtrl::HoldScreenUpdates(bool hold) {
    updatesHeld_ = hold;
    // Releasing the hold requests one repaint for the changes gathered meanwhile, and none if no
    // cell was marked.
    if (!hold && updateWaiting_) {
        updateWaiting_ = false;
        viewport()->update(dirtyRect_);
    }
}

void ConfigListCtrl::paintEvent(QPaintEvent* e) {
    // Changes still held back stay marked: this paint may not cover them.
    if (!updateWaiting_) {
        // Starting again from an empty rectangle keeps later changes from repainting areas that
        // were dealt with long ago.
        dirtyRect_ = QRect();
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    ConfigListPainter(*this, painter, std::move(option), hover_).Paint(e->region());
}

bool ConfigListCtrl::viewportEvent(QEvent* e) {
    // The cell under the mouse, noted as the view notes its own for its painting.
    switch (e->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            // indexAt gives an invalid index beyond the cells, so moving into the empty area ends
            // the hover just as leaving does. The event still goes to the base class, which does
            // its own tracking.
            hover_ = indexAt(static_cast<QHoverEvent*>(e)->position().toPoint());
            break;
        case QEvent::HoverLeave:
            hover_ = QPersistentModelIndex();
            break;
        default:
            break;
    }
    return QTableView::viewportEvent(e);
}

QString ConfigListCtrl::GetCellText(int row, int column) const {
    return model_->IsCell(row, column) ? model_->Text(row, column) : QString();
}

// --- colours ---------------------------------------------------------------------------------

void ConfigListCtrl::SetCellColor(int row, int column, int color, bool text, bool redraw) {
    const int rows = GetRowCount();
    const int columns = GetColumnCount();
    // Out of range on one axis means the whole of it.
    const bool allRows = row < 0 || row >= rows;
    const bool allColumns = column < 0 || column >= columns;
    // Row -1 with column 2 colours the whole of column 2, and -1 for both colours the table. With
    // no rows the last row is -1 and the loop never starts.
    const int firstRow = allRows ? 0 : row;
    const int lastRow = allRows ? rows - 1 : row;
    const int firstColumn = allColumns ? 0 : column;
    const int lastColumn = allColumns ? columns - 1 : column;
    for (int r = firstRow; r <= lastRow; ++r) {
        RowCellColors& colors = model_->Colors(r);
        std::vector<int>& list = text ? colors.textColors : colors.bkColors;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            // Relies on the row's colour lists having an entry for each column; there is no bounds
            // check here.
            list[c] = color;
        }
    }
    if (redraw) {
        viewport()->update();
    }
}

// A colour of -1 is replaced by the palette's text colour at the moment of the call, and that
// number is stored. GetCellTextColor therefore returns the actual colour, and -1 from it means
// that there is no such cell.
void ConfigListCtrl::SetCellTextColor(int row, int column, int color, bool redraw) {
    SetCellColor(row, column, color == -1 ? WindowTextColor() : color, true, redraw);
}

void ConfigListCtrl::SetCellBkColor(int row, int column, int color, bool redraw) {
    SetCellColor(row, column, color == -1 ? WindowColor() : color, false, redraw);
}

int ConfigListCtrl::GetCellTextColor(int row, int column) const {
    return model_->IsCell(row, column) ? model_->Colors(row).textColors[column] : -1;
}

int ConfigListCtrl::GetCellBkColor(int row, int column) const {
    return model_->IsCell(row, column) ? model_->Colors(row).bkColors[column] : -1;
}

// --- grid lines and check boxes --------------------------------------------------------------

void ConfigListCtrl::SetGridLines(bool on) {
    setShowGrid(on);
}

void ConfigListCtrl::SetCheckMode(int mode) {
    checkMode = mode;
    EndEdit(true);
    const bool shown = mode != CHECK_NONE;
    // Only a change between no boxes and boxes clears the checks; switching from one mode with
    // boxes to another keeps them.
    if (shown != model_->CheckBoxesShown()) {
        // Boxes come and go cleared.
        model_->ClearChecks();
        model_->SetCheckBoxesShown(shown);
    }
}

// Goes straight to the model and emits no listCheckChanged; that signal comes from mouse presses
// in HandlePress.
bool ConfigListCtrl::SetRowCheck(int row, bool checked) {
    return model_->SetChecked(row, checked);
}

bool ConfigListCtrl::GetRowCheck(int row) const {
    return row >= 0 && row < GetRowCount() && model_->Checked(row);
}

// --- editing ---------------------------------------------------------------------------------

void ConfigListCtrl::EnableEditing(bool on) {
    // Must come before the flag is cleared: IsEditing also tests the flag, so afterwards
    // CloseEditor would return early and leave the editor on screen.
    if (!on) {
        EndEdit(true);
    }
    editingEnabled = on;
}

bool ConfigListCtrl::EnableSortHeader(bool on) {
    // The clickable flag doubles as the sorting switch. SortByColumn tests it too, so turning it
    // off also stops sorts requested by code.
    horizontalHeader()->setSectionsClickable(on);
    horizontalHeader()->viewport()->update();
    if (!on) {
        ForgetSort();
    }
    return true;
}

// There is no separate "open" flag: an edit is in progress while editRow and editColumn name an
// existing cell, and CloseEditor ends it by setting both to -1.
bool ConfigListCtrl::IsEditing() const {
    return editingEnabled && model_->IsCell(editRow, editColumn);
}

bool ConfigListCtrl::StartEdit(int row, int column) {
    if (!editingEnabled || !model_->IsCell(row, column)) {
        return false;
    }
    // Asking again for the cell being edited leaves the typed text and the cursor alone. For
    // another cell the open edit is committed first.
    if (IsEditing() && row == editRow && column == editColumn) {
        return true;
    }
    EndEdit(true);
    editRow = row;
    editColumn = column;
    SelectOnly(row, column);

    const ColumnAlign align = model_->Alignment(column);
    if (align != editorAlign) {
        editorAlign = align;
    }
    editor->setAlignment(ToQtAlignment(editorAlign));
    editor->setFont(font());
    // Needs editRow and editColumn set above, since PlaceEditor does nothing unless IsEditing
    // holds. It follows SelectOnly because making a cell current can scroll the view.
    PlaceEditor();
    editor->setText(model_->Text(row, column));
    editor->show();
    editor->selectAll();  // leaves the cursor, and so the scrolled view, at the end
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ConfigListCtrl::EndEdit(bool commit) {
    return CloseEditor(commit, false);
}

// The single way an edit ends. It returns true only if a different text was written. A commit
// posts one of two events, changed or unchanged, while a cancelled edit posts none; confirmed is
// true only when Enter closed the editor.
bool ConfigListCtrl::CloseEditor(bool commit, bool confirmed) {
    if (!IsEditing()) {
        return false;
    }
    const int row = editRow;
    const int column = editColumn;
    const QString text = editor->text();
    // Compared with the stored text and not with whether keys were pressed, so typing a value
    // again counts as unchanged.
    const bool changed = commit && text != model_->Text(row, column);

    // Keep the keyboard in the list: a hidden focus widget would hand focus elsewhere.
    if (editor->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
    editor->hide();
    // Reset before the write, so that anything run from there on sees no edit in progress and
    // cannot close it a second time.
    editRow = -1;
    editColumn = -1;

    if (changed) {
        model_->SetText(row, column, text);
        MarkDirty(row, column);
        ForgetSort();
        // The event queue takes ownership of the event and deletes it after delivery.
        QCoreApplication::postEvent(this,
                                    new ListEditEvent(WM_LIST_EDITCHANGED, row, column, confirmed));
        return true;
    }
    if (commit) {
        QCoreApplication::postEvent(
            this, new ListEditEvent(WM_LIST_EDITUNCHANGED, row, column, confirmed));
    }
    return false;
}

void ConfigListCtrl::PlaceEditor() {
    if (!IsEditing()) {
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex cell = model_->index(editRow, editColumn);
    option.rect = visualRect(cell);
    // Over the label: in column 0 that is right of the check box.
    QRect label = option.rect;
    const QRect check = delegate_->CheckRect(option, cell);
    if (!check.isEmpty()) {
        // QRect::right() is the last pixel inside the box. A box at x 4 that is 13 wide has
        // right() 16, so the editor starts at 19 and leaves two pixels free.
        label.setLeft(check.right() + 3);
    }
    editor->setGeometry(label);
}

// Makes the cell current and its row the only selected one. A negative column counts as column 0.
void ConfigListCtrl::SelectOnly(int row, int column) {
    selectionModel()->setCurrentIndex(
        model_->index(row, std::max(column, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ConfigListCtrl::scrollContentsBy(int dx, int dy) {
    // The base class goes first, so that PlaceEditor reads the cell's position after the scroll
    // and not before it.
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

// --- mouse -----------------------------------------------------------------------------------

bool ConfigListCtrl::OnCheckBox(int row, int column, const QPoint& pos) const {
    if (row < 0 || column != 0 || !model_->CheckBoxesShown()) {
        return false;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex cell = model_->index(row, column);
    option.rect = visualRect(cell);
    // Uses the same CheckRect as PlaceEditor, so the area that toggles the box and the area the
    // editor covers do not overlap.
    return delegate_->CheckRect(option, cell).contains(pos);
}

void ConfigListCtrl::mousePressEvent(QMouseEvent* e) {
    // Without this branch such a press would run HandlePress again inside itself and could toggle
    // the check box back.
    if (forwardingPress_) {
        // The view's double-click handling may turn the event into a press of its own.
        QTableView::mousePressEvent(e);
        return;
    }
    HandlePress(e);
}

void ConfigListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
    HandlePress(e);
}

void ConfigListCtrl::HandlePress(QMouseEvent* e) {
    const Qt::MouseButton button = e->button();
    if (button != Qt::LeftButton && button != Qt::MiddleButton && button != Qt::RightButton) {
        QTableView::mousePressEvent(e);
        return;
    }
    const bool doubleClick = e->type() == QEvent::MouseButtonDblClick;
    const QPoint pos = e->position().toPoint();
    const int column = columnAt(pos.x());
    // A press to the right of the last column counts as hitting no row, so it neither toggles a
    // box nor starts an edit.
    const int row = column >= 0 ? rowAt(pos.y()) : -1;

    // The states needed later are noted before anything acts on the press: the check to detect a
    // toggle, and the open editor because EndEdit is about to close it.
    const bool wasChecked = row >= 0 && model_->Checked(row);
    const bool wasEditing = IsEditing();
    EndEdit(true);

    const bool left = button == Qt::LeftButton;
    const QModelIndex current = currentIndex();
    // Has to be read before the press is forwarded. The base class selects the clicked row, after
    // which a first click would look like a click on a row that was already selected.
    const bool wasSelectedAndFocused =
        left && row >= 0 && selectionModel()->rowIntersectsSelection(row, QModelIndex()) &&
        current.isValid() && current.row() == row;

    // What the platform list does with the press: selection, and a left click on a box
    // toggles it.
    if (left && OnCheckBox(row, column, pos)) {
        model_->SetChecked(row, !wasChecked);
    }
    forwardingPress_ = true;
    if (doubleClick) {
        QTableView::mouseDoubleClickEvent(e);
    } else {
        QTableView::mousePressEvent(e);
    }
    forwardingPress_ = false;

    bool checkChanged = false;
    // The row is checked against the count again, because slots that run during the forwarded
    // press may have removed rows.
    if (row >= 0 && row < GetRowCount() && checkMode != CHECK_NONE &&
        model_->Checked(row) != wasChecked) {
        checkChanged = true;
        SelectOnly(row, column);
        emit listCheckChanged(row, ToMouseMessage(e));
    }

    // The first click on a row selects it, and a further left click opens the editor in the
    // clicked column. A press that closed an editor or toggled a box does not open one.
    if (left && editingEnabled && !checkChanged && !wasEditing && wasSelectedAndFocused) {
        StartEdit(row, column);
    }
}

// --- keys ------------------------------------------------------------------------------------

bool ConfigListCtrl::HandleKey(const QKeyEvent* e, bool apply) {
    // The result says whether the key is the control's to handle. With apply false nothing is
    // changed, which lets ClaimKey ask at ShortcutOverride and act at KeyPress.
    const bool editing = IsEditing();
    const int row = editRow;
    const int column = editColumn;
    switch (e->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            if (!editing) {
                return false;
            }
            if (apply) {
                // Shift+Tab comes as Backtab from the platform, as Tab with Shift from others.
                const bool back =
                    e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier) != 0;
                const int columns = GetColumnCount();
                // Wraps within the row. With four columns, Tab in column 3 gives (3 + 1) % 4 = 0
                // and Shift+Tab in column 0 gives (0 + 3) % 4 = 3. Adding columns - 1 steps back
                // without a negative operand.
                const int target = (column + (back ? columns - 1 : 1)) % columns;
                // Commit first: in a one-column list the target is the cell being edited,
                // which StartEdit would leave open as it is.
                EndEdit(true);
                StartEdit(row, target);
            }
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!editing) {
                return false;
            }
            if (apply) {
                // Calls CloseEditor directly, as EndEdit would report the edit as not confirmed by
                // Enter.
                CloseEditor(true, true);
            }
            return true;
        case Qt::Key_Escape:
            if (!editing) {
                return false;
            }
            if (apply) {
                EndEdit(false);
            }
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // In the first or last row the key is not claimed, and the edit stays open where it
            // is.
            const int target = e->key() == Qt::Key_Up ? row - 1 : row + 1;
            if (!editing || target < 0 || target >= GetRowCount()) {
                return false;
            }
            if (apply) {
                // Commits the present cell on the way. The column is the copy taken at the top,
                // because the members change during this call.
                StartEdit(target, column);
                scrollTo(model_->index(target, column));
            }
            return true;
        }
        case Qt::Key_Space:
            // Typed into the editor while editing; otherwise it would toggle boxes.
            return !editing;
        default:
            return false;
    }
}

bool ConfigListCtrl::event(QEvent* e) {
    switch (static_cast<int>(e->type())) {
        case WM_LIST_EDITCHANGED: {
            auto* edit = static_cast<ListEditEvent*>(e);
            emit listEditChanged(edit->row, edit->column);
            return true;
        }
        case WM_LIST_EDITUNCHANGED: {
            auto* edit = static_cast<ListEditEvent*>(e);
            emit listEditUnchanged(edit->row, edit->column, edit->confirmed);
            return true;
        }
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            // Reached when the list itself gets the key; keys typed into the editor meet ClaimKey
            // in eventFilter first.
            if (ClaimKey(e)) {
                return true;
            }
            // A key the editor left unused (PageDown, say) would move the list's selection
            // away from the row being edited, or reach the dialog: while editing it goes
            // nowhere.
            if (IsEditing()) {
                e->accept();
                return true;
            }
            break;
        default:
            break;
    }
    return QTableView::event(e);
}

bool ConfigListCtrl::eventFilter(QObject* watched, QEvent* e) {
    if (watched == editor && ClaimKey(e)) {
        return true;
    }
    return QTableView::eventFilter(watched, e);
}

bool ConfigListCtrl::ClaimKey(QEvent* e) {
    // Keys we handle are claimed at ShortcutOverride, before any shortcut of the window sees
    // them, and handled at KeyPress, before the base class would take Tab for focus movement.
    const bool press = e->type() == QEvent::KeyPress;
    // The type test comes first because the cast to QKeyEvent holds only for these two event
    // types.
    if ((press || e->type() == QEvent::ShortcutOverride) &&
        HandleKey(static_cast<QKeyEvent*>(e), press)) {
        e->accept();
        return true;
    }
    return false;
}

void ConfigListCtrl::SetCellDescriptions(std::function<QString(int row, int column)> source) {
    model_->SetDescriptionSource(std::move(source));
}

// --- sorting ---------------------------------------------------------------------------------

void ConfigListCtrl::ForgetSort() {
    // No header has index -1, so the next click on whichever column sorts ascending.
    sortColumn = -1;
    sortAscending = true;
}

void ConfigListCtrl::OnHeaderClicked(int column) {
    // Repeated clicks on one header toggle the direction; anything else sorts ascending.
    const bool ascending = !(column == sortColumn && sortAscending);
    SortByColumn(column, ascending);
}

void ConfigListCtrl::SortByColumn(int column, bool ascending) {
    EndEdit(true);
    if (column < 0 || column >= GetColumnCount() || !horizontalHeader()->sectionsClickable()) {
        return;
    }
    // Recorded even when there are too few rows to reorder, so repeated clicks still toggle the
    // direction and listSorted is still emitted.
    sortColumn = column;
    sortAscending = ascending;
    const int rows = GetRowCount();
    if (rows >= 2) {
        std::vector<QString> texts;
        texts.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            texts.push_back(model_->Text(row, column));
        }
        // The order is worked out in full from copied texts before a row moves, so row numbers
        // stay valid during the comparison.
        RewriteRows(SortRowOrder(texts, ascending));
    }
    emit listSorted(column, ascending ? 1 : 0);
}

// order[to] is the old row that moves to position to, and must name each row once. With {2, 0, 1},
// old row 2 comes first; if it was selected and current, row 0 is selected and current afterwards.
void ConfigListCtrl::RewriteRows(const std::vector<int>& order) {
    // Selection and focus are the view's, not the model's: note them per row, move the rows,
    // then put them back on the rows' new places.
    const int rows = static_cast<int>(order.size());
    std::vector<bool> selected(rows);
    for (int row = 0; row < rows; ++row) {
        selected[row] = selectionModel()->rowIntersectsSelection(row, QModelIndex());
    }
    // Only its row and column numbers are used after the move, and they still describe the old
    // position, which is what the loop compares with from.
    const QModelIndex current = currentIndex();

    model_->PermuteRows(order);

    QItemSelection selection;
    int focus = -1;
    for (int to = 0; to < rows; ++to) {
        const int from = order[to];
        if (selected[from]) {
            selection.select(model_->index(to, 0), model_->index(to, GetColumnCount() - 1));
        }
        if (current.isValid() && current.row() == from) {
            focus = to;
        }
    }
    // Replaces whatever selection remains after the move; the focus is then set with NoUpdate so
    // that it does not disturb this selection.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (focus >= 0) {
        selectionModel()->setCurrentIndex(model_->index(focus, current.column()),
                                          QItemSelectionModel::NoUpdate);
    }
}

// --- row state -------------------------------------------------------------------------------

int ConfigListCtrl::GetRowState(int row) const {
    if (row < 0 || row >= GetRowCount()) {
        return 0;
    }
    // Takes exactly one flag from each of the three pairs, so a selector can ask for a property or
    // for its absence.
    int state = 0;
    state |= selectionModel()->rowIntersectsSelection(row, QModelIndex()) ? ROW_SELECTED
                                                                          : ROW_UNSELECTED;
    state |= model_->Checked(row) ? ROW_CHECKED : ROW_UNCHECKED;
    const QModelIndex current = currentIndex();
    state |= current.isValid() && current.row() == row ? ROW_FOCUSED : ROW_UNFOCUSED;
    return state;
}

int ConfigListCtrl::CountRows(int selector) const {
    if ((selector & ROW_ANY) != 0) {
        return GetRowCount();
    }
    int count = 0;
    for (int row = 0; row < GetRowCount(); ++row) {
        count += Matches(selector, GetRowState(row)) ? 1 : 0;
    }
    return count;
}

int ConfigListCtrl::FindRow(int selector, int after) const {
    // The search starts behind the given row: after 4 it begins at 5, and a negative value begins
    // at 0. Passing each result back in visits the matches in turn until -1.
    for (int row = after < 0 ? 0 : after + 1; row < GetRowCount(); ++row) {
        if (Matches(selector, GetRowState(row))) {
            return row;
        }
    }
    return -1;
}

bool ConfigListCtrl::ApplyRowState(int row, int bits) {
    if (row < 0 || row >= GetRowCount()) {
        return false;
    }
    const QModelIndex cell = model_->index(row, 0);
    // Adds to or removes from the selection without touching other rows. If both bits of the
    // selection or check pair are given, the clearing one is applied last and wins.
    if ((bits & ROW_SELECTED) != 0) {
        selectionModel()->select(cell, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if ((bits & ROW_UNSELECTED) != 0) {
        selectionModel()->select(cell, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if ((bits & ROW_CHECKED) != 0) {
        model_->SetChecked(row, true);
    }
    if ((bits & ROW_UNCHECKED) != 0) {
        model_->SetChecked(row, false);
    }
    const QModelIndex current = currentIndex();
    if ((bits & ROW_FOCUSED) != 0) {
        // The focus keeps its column when it changes rows, and NoUpdate leaves the selection as it
        // is.
        const int column = current.isValid() ? current.column() : 0;
        selectionModel()->setCurrentIndex(model_->index(row, column),
                                          QItemSelectionModel::NoUpdate);
    }
    // Focus is removed only if this row holds it, so clearing the bit on one row cannot take it
    // from another.
    if ((bits & ROW_UNFOCUSED) != 0 && current.isValid() && current.row() == row) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    return true;
}

int ConfigListCtrl::ApplyToRows(int selector, int bits) {
    if (selector == 0 || bits == 0) {
        return 0;
    }
    // Choose the rows first: applying the bits changes what the selector matches.
    std::vector<int> rows;
    for (int row = 0; row < GetRowCount(); ++row) {
        if (Matches(selector, GetRowState(row))) {
            rows.push_back(row);
        }
    }
    // Applied from top to bottom. Since one row at most has the focus, ROW_FOCUSED applied to rows
    // 1 and 4 leaves it on row 4. The returned count is of rows matched, whether or not they
    // changed.
    for (int row : rows) {
        ApplyRowState(row, bits);
    }
    return static_cast<int>(rows.size());
}

// Does nothing for a null widget or one without a parent. The parent's rect starts at (0, 0), the
// origin a child's geometry is measured from.
void FitToParent(QWidget* window) {
    if (window != nullptr && window->parentWidget() != nullptr) {
        window->setGeometry(window->parentWidget()->rect());
    }
}

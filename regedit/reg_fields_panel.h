#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "regedit/reg_map.h"

class FlowLayout;
class QLabel;
class QModelIndex;
class QScrollArea;
class RegPageWnd;

// The register names of the Reg/Mem page, from the chip's register map: a strip under the
// page's buttons that lists the fields of the register selected in the current register page
// (a check box for a one-bit field, a drop-down list for enumerated values, a number
// otherwise), and tooltips over the grids' cells with a register's name and fields. Editing a
// field reads its register from the chip, then writes it once, through the page's own write of
// a typed cell, with only the field's bits changed from what the read returned. Hidden while
// there is no map; the grids are never changed.
class RegFieldsPanel : public QWidget {
    Q_OBJECT

public:
    explicit RegFieldsPanel(QWidget* parent);

    // The map of the page's chip; nullptr for none (the panel hides).
    void SetRegisterMap(std::shared_ptr<const RegMap> map);
    const RegMap* registerMap() const { return map_.get(); }

    // Follows the page's grid: its selected cell and the tooltips over its cells.
    void WatchPage(RegPageWnd* page);
    // Lists the selected register of this page from now on (the current tab's page).
    void ShowPage(RegPageWnd* page);

    // The register listed; nullptr when the selected cell holds none the map names.
    const RegDef* shownRegister() const { return shown_; }
    // The editor of a field of the listed register (QCheckBox, QComboBox or QSpinBox).
    QWidget* fieldEditor(const QString& name) const;
    // The tooltip of page position p: the register's name and decoded fields; empty when the
    // map does not name it.
    QString ToolTipText(const RegPageWnd* page, int p) const;
    // The height the listed fields take, wrapped onto rows at the panel's width.
    int wantedHeight() const { return wantedHeight_; }

signals:
    // wantedHeight() changed: the page may make room for the rows.
    void heightWanted(int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FieldRow {
        const RegField* field;
        QWidget* editor;
    };

    // The selected register of the page: its position, -1 for none.
    static int SelectedPosition(const RegPageWnd* page);
    const RegDef* RegisterAt(const RegPageWnd* page, int p) const;
    // The register's value from the page's bytes (a word's two, low byte first).
    static uint32_t RegisterValue(const RegPageWnd* page, const RegDef& reg);
    void OnCurrentCellChanged(RegPageWnd* page, const QModelIndex& current);
    void Rebuild();
    // Rebuild's steps: the title (true when fields follow it), an editor per field, the title
    // as tall as the first row.
    bool ShowTitle();
    void AddFieldEditors();
    QWidget* BitEditor(const RegField& field);
    QWidget* ChoiceEditor(const RegField& field, QWidget* parent);
    QWidget* NumberEditor(const RegField& field, QWidget* parent);
    void FitTitleToRows();
    void ShowValues();
    void WriteField(const RegField* field, uint32_t value);
    // Under the page's lowest button, across the page.
    void Place();
    // Measures the rows the fields take at the present width; tells when that changed.
    void UpdateWantedHeight();

    std::shared_ptr<const RegMap> map_;
    QPointer<RegPageWnd> page_;
    std::vector<QPointer<RegPageWnd>> watched_;
    const RegDef* shown_ = nullptr;
    int shownPosition_ = -1;
    QLabel* title_;
    QScrollArea* scroll_;
    QWidget* strip_;
    FlowLayout* stripLayout_;
    std::vector<FieldRow> rows_;
    int wantedHeight_ = 0;
};

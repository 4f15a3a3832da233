#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "regedit/reg_compare.h"

class ConfigListCtrl;
class QLabel;

// The list of "Compare with dump...": every register whose chip value differs from the dump
// file's, one row each (address, page, chip value, file value), sortable by a header click.
// Not modal, so the register pages with their marked cells can be looked through meanwhile;
// it deletes itself when closed.
class RegCompareDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kColumns = "Address,60,0;Page,90,0;Chip,48,0;File,48,0;";

    RegCompareDlg(const std::string& path, const std::vector<RegDifference>& differences,
                  QWidget* parent = nullptr);

    ConfigListCtrl* list() const { return list_; }
    QLabel* summary() const { return summary_; }

private:
    ConfigListCtrl* list_;
    QLabel* summary_;
};

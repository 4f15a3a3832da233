#pragma once

#include <QDialog>
#include <vector>

#include "scan/log_statistics.h"

class QLabel;
class QSpinBox;
class QTableWidget;

// "Measure..." of a review window: the noise and SNR table of the live measurement (the same
// cells, PASS or FAIL against the limit) for each port over the chosen stretch of the log.
class ReviewMeasureDialog : public QDialog {
    Q_OBJECT

public:
    // stretchText says which samples the figures cover.
    ReviewMeasureDialog(const std::vector<PortLogStats>& stats, const QString& stretchText,
                        int passLimit, QWidget* parent);

    QTableWidget* table() const { return table_; }
    QSpinBox* passLimitBox() const { return passLimit_; }

private:
    void ShowTable();

    std::vector<PortLogStats> stats_;
    QSpinBox* passLimit_ = nullptr;
    QTableWidget* table_ = nullptr;
};

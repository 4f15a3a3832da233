#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/snr_measurement.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;

// The noise and SNR table as the measure dialogs show it: a row per port under the table's
// headers, read only, each row a line of text high so a chip's ports fit at once.
QTableWidget* NewSnrResultTable(int rows, QWidget* parent);

// The "Measure..." window of the scan page: the noise and SNR measurement of the ticked ports
// on the running scan. "Begin" records a window with every button untouched; then, port by
// port, the user puts a finger on the button and presses "Record touch" (or "Skip port").
// The table fills in as the windows are recorded. The page feeds it the scan's samples and
// takes the finished table.
class SnrMeasureDialog : public QDialog {
    Q_OBJECT

public:
    struct Windows {
        int noTouchSec = 5;
        int touchSec = 3;
        int passLimit = 5;
    };
    // Called when every port is recorded or skipped, with the table and its pass limit.
    using Done = std::function<void(const std::vector<SnrPortResult>& results, double limit)>;
    // Called at Begin with the windows and limit then chosen.
    using Begun = std::function<void(const Windows& windows)>;

    SnrMeasureDialog(const std::vector<int>& ports, const Windows& windows, QWidget* parent);

    void SetOnDone(Done done) { done_ = std::move(done); }
    void SetOnBegin(Begun begun) { begun_ = std::move(begun); }

    // One scan sample whose reads worked.
    void OnSample(int64_t timeMs, const int32_t* raw, int portCount);
    // The scan stopped: the measurement ends where it is.
    void OnScanStopped();

    const SnrMeasurement& measurement() const { return measurement_; }
    QPushButton* beginButton() const { return begin_; }
    QPushButton* recordTouchButton() const { return recordTouch_; }
    QPushButton* skipButton() const { return skip_; }
    QTableWidget* table() const { return table_; }
    QString statusText() const;
    double passLimit() const;

private:
    void OnBegin();
    void OnRecordTouch();
    void OnSkip();
    // Status line, progress, buttons and table after a change of phase or progress.
    void Show();
    void ShowTable();

    std::vector<int> ports_;
    SnrMeasurement measurement_;
    Done done_;
    Begun begun_;
    QSpinBox* noTouchSec_ = nullptr;
    QSpinBox* touchSec_ = nullptr;
    QSpinBox* passLimit_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* begin_ = nullptr;
    QPushButton* recordTouch_ = nullptr;
    QPushButton* skip_ = nullptr;
    QTableWidget* table_ = nullptr;
    int shownPercent_ = -1;
};

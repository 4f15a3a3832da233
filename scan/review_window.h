#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scan/log_statistics.h"
#include "scan/review_log.h"
#include "ui/file_request.h"

class ConfigListCtrl;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPainter;
class QPushButton;
class QTableWidget;
class ScanChart;

// A scan log or chart history read back: the SNR page's chart over the file's samples
// (scrolling, the readout under the pointer, the Max scale, the file's markers), a list of the
// file's ports with each one's samples, mean, noise, SNR and max delta over the whole file or
// the stretch dragged on the chart (or typed as seconds), and "Measure..." on that stretch.
// A second log ("Compare with...") is drawn over the first in dashed lines of the same port
// colours, aligned at the first samples or at a marker of each, and a table gives per port
// noise, SNR and max delta in both and their change, green where better and red where worse;
// "Save comparison..." writes it as CSV. The ticked rows choose the ports on the chart.
class ReviewWindow : public QWidget {
    Q_OBJECT

public:
    using Messages = std::function<void(const std::string& text)>;

    // Shows the log read from path; maxScaleIndex picks the Max scale entry.
    ReviewWindow(ReviewLog log, const QString& path, int maxScaleIndex, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    // Where the window asks for files and what it tells; a dialog and a message box unless
    // replaced.
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void SetMessages(Messages messages) { messages_ = std::move(messages); }

    // The second log, overlaid and compared.
    void CompareWith(ReviewLog log, const QString& path);
    // Reads a file as the second log; false (and a message) when it is refused.
    bool CompareWithFile(const QString& path);

    // The stretch the statistics cover: samples first .. first + count - 1 of the first log.
    void SetStretch(int first, int count);
    void SetWholeFile();
    LogStretch stretch() const { return stretch_; }
    // The second log's samples drawn at the first log's sample index + offset.
    int alignOffset() const { return alignOffset_; }

    const ReviewLog& log() const { return log_; }
    const std::vector<PortLogStats>& stats() const { return stats_; }
    const std::vector<PortComparison>& comparison() const { return comparison_; }
    bool comparing() const { return second_ != nullptr; }

    ScanChart* chart() const { return chart_; }
    ConfigListCtrl* list() const { return list_; }
    QComboBox* maxScaleBox() const { return maxScale_; }
    QComboBox* alignBox() const { return align_; }
    QDoubleSpinBox* fromBox() const { return from_; }
    QDoubleSpinBox* toBox() const { return to_; }
    QPushButton* wholeFileButton() const { return wholeFile_; }
    QPushButton* measureButton() const { return measure_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* saveComparisonButton() const { return saveComparison_; }
    QTableWidget* comparisonTable() const { return table_; }
    QLabel* noteLine() const { return note_; }
    QLabel* stretchLine() const { return stretchLine_; }
    // The measurement window last opened, or nullptr.
    QWidget* measureDialog() const;

    // "Measure..." and "Save comparison..." as their buttons do.
    void OnMeasure();
    void OnSaveComparison();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnOpen();
    void OnCompare();
    void ApplyMaxScale();
    void ShowChart();
    void ShowStatistics();
    void ShowComparison();
    void ShowNote();
    void OnAlign();
    void OnSecondsChanged();
    void DrawOverlay(QPainter& painter);
    std::vector<int> TickedPorts() const;
    uint32_t TickedMask() const;
    // The first log's sample under a chart column (clamped to the samples).
    int SampleAt(int x) const;
    void Tell(const std::string& text);

    ReviewLog log_;
    QString path_;
    std::unique_ptr<ReviewLog> second_;
    QString secondPath_;
    LogStretch stretch_;
    std::vector<PortLogStats> stats_;
    std::vector<PortComparison> comparison_;
    int alignOffset_ = 0;
    bool dragging_ = false;
    int dragFrom_ = 0;
    LogStretch beforeDrag_;

    FileChooser chooser_;
    Messages messages_;
    ScanChart* chart_ = nullptr;
    ConfigListCtrl* list_ = nullptr;
    QComboBox* maxScale_ = nullptr;
    QComboBox* align_ = nullptr;
    QDoubleSpinBox* from_ = nullptr;
    QDoubleSpinBox* to_ = nullptr;
    QPushButton* wholeFile_ = nullptr;
    QPushButton* measure_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* saveComparison_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* stretchLine_ = nullptr;
    QPointer<QWidget> measureDialog_;  // cleared by Qt when the dialog goes
};

// Reads the log at path and opens it in a review window (deleted when closed) under parent;
// a refused file is told through messages (a message box when empty) and gives nullptr.
ReviewWindow* OpenReviewWindow(const QString& path, int maxScaleIndex, QWidget* parent,
                               const ReviewWindow::Messages& messages);

// "Open log...": asks chooser for a CSV file over asker, opens it as OpenReviewWindow does, and
// hands the new window the same chooser. Nothing when the dialog is cancelled.
void ChooseAndOpenReviewLog(QWidget* asker, const FileChooser& chooser, int maxScaleIndex,
                            QWidget* parent, const ReviewWindow::Messages& messages);

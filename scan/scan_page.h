#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_device.h"
#include "scan/chart_markers.h"
#include "scan/loop_health.h"
#include "scan/page_timer.h"
#include "scan/port_statistics.h"
#include "scan/read_failure_run.h"
#include "scan/scan_csv_log.h"
#include "scan/scan_settings.h"
#include "scan/snr_measurement.h"
#include "ui/file_request.h"
#include "ui/growing_places.h"

class ConfigListCtrl;
class DialogUnits;
class LogRoute;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ScanChart;
class SnrMeasureDialog;

// The "SNR" page of a chip window: while "Start" is on it reads the chip's scan data every
// 20 ms and shows per port raw count, SNR, its running maximum and minimum and the Delta in the
// list, and the SNR of the ticked ports in the strip chart; with "Log to File" it writes the
// ticked ports' values to a CSV file at the chosen period (a fresh header line when the ticked
// ports change, no line while the chip does not answer). The chip belongs to the window.
//
// A chip that stops answering gives one error line in the window's log when its reads start
// failing and "Scan reading again" when they work again; meanwhile the chart gets empty
// samples (a gap as long as the outage), the list shows its last values greyed, the statistics
// and the measurement take nothing, and the loop's line says since when the reads fail. The list's
// header does not sort: the ticks address the rows by port.
//
// Beside these, for tuning: the chart's readout under the pointer; markers on the chart and
// in the log for a Start, a Re-baseline and a register write of the window during a run;
// "Save chart..." (the plot as PNG, the chart's history as CSV); a line with the scan loop's
// rate, late ticks and failed reads, once a second; and "Measure...", the noise and SNR of the
// ticked ports, whose table is saved as CSV beside the log; "Open log..." opens a scan log or a
// chart history in a review window (ReviewWindow).
class ScanPage : public QWidget {
    Q_OBJECT

public:
    // Control ids.
    static constexpr int kChartId = 1056;
    static constexpr int kStartId = 1039;
    static constexpr int kAutoScrollId = 1057;
    static constexpr int kMaxScaleId = 1044;
    static constexpr int kListId = 1067;
    static constexpr int kSelectEnabledId = 1068;
    static constexpr int kLogToFileId = 1074;
    static constexpr int kFileNameId = 1075;
    static constexpr int kRebaselineId = 1079;
    static constexpr int kLogPeriodId = 1080;
    static constexpr int kSaveChartId = 1101;
    static constexpr int kMeasureId = 1102;
    static constexpr int kLoopHealthId = 1103;
    static constexpr int kOpenLogId = 1104;

    // Where the page's message boxes go; empty: a plain message box.
    using Messages = std::function<void(const std::string& text)>;

    // Reads its settings ("MaxSnrScale", "LogPeriod-0x%x" for the chip's slave address) now
    // and writes them back when destroyed.
    ScanPage(ChipDevice& chip, LogRoute* log, ScanSettings settings, Messages messages,
             QWidget* parent = nullptr, PageTimerFactory timers = MakeQtPageTimer);
    ~ScanPage() override;

    // The clock of the CSV file name and its lines; the system clock unless replaced.
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }
    // Milliseconds of a steady clock for the loop's health, the samples' times and the
    // measurement's windows; the steady clock unless replaced.
    void SetTickClock(std::function<int64_t()> clock);
    // Where "Save chart..." and "Open log..." ask for their files; a dialog unless replaced.
    void SetSaveFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    // The chip window wrote registers (origin: "edit", "dump load", "INI load"): marked on the
    // chart and in the log while the scan runs.
    void MarkRegisterWrite(const std::string& origin);

    // The adapter was opened anew (a Reconnect of this window or of another on the same
    // adapter), after a stall that may have brought the scanning windows' timers together: a
    // running scan takes a phase apart from the others again, on a timer started now, and its
    // late ticks are counted from that timer's schedule.
    void RestartTimerAfterReconnect();

    // The two timers' work, also called directly by tests.
    void OnScanTick();
    void OnLogTick();

    ScanChart* chart() const { return chart_; }
    ConfigListCtrl* list() const { return list_; }
    QPushButton* startButton() const { return start_; }
    QCheckBox* autoScrollBox() const { return autoScroll_; }
    QComboBox* maxScaleBox() const { return maxScale_; }
    QCheckBox* selectEnabledBox() const { return selectEnabled_; }
    QCheckBox* logToFileBox() const { return logToFile_; }
    QLineEdit* fileNameField() const { return fileName_; }
    QPushButton* rebaselineButton() const { return rebaseline_; }
    QComboBox* logPeriodBox() const { return logPeriod_; }
    QPushButton* saveChartButton() const { return saveChart_; }
    QPushButton* measureButton() const { return measure_; }
    QPushButton* openLogButton() const { return openLog_; }
    QLabel* loopHealthLine() const { return loopHealthLine_; }
    // The open measurement window, or nullptr.
    SnrMeasureDialog* measureDialog() const;
    const LoopHealth& loopHealth() const { return loopHealth_; }
    PageTimer* scanTimer() const { return scanTimer_.get(); }
    PageTimer* logTimer() const { return logTimer_.get(); }

    // The page's present size and places are its default layout from now on; made larger, the
    // chart takes the extra width and height, the list the extra height beside it, and the
    // controls under the chart move down with it.
    void TakeDefaultLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The constructor's steps.
    void CreateControls(const DialogUnits& units);
    void CreateChartAndList(const DialogUnits& units);
    void CreateTimers(PageTimerFactory timers);
    void FillBoxes();
    void FillList();
    void ConnectControls();
    // Lets the chart's changes and (listToo) the list's reach the screen, or holds both back.
    void ShowTicks(bool show, bool listToo = true);
    void OnStart(bool on);
    // Starts the scan timer in a phase apart from the other scanning windows' ticks; the
    // first tick's time, for the loop's health.
    int64_t StartTimerInPhase(int64_t nowMs);
    void Retime(int64_t nowMs);
    // After a tick a whole period late, which started this window's schedule afresh wherever
    // it fell, while another window scans: the schedule placed again between the others'.
    void ReplaceSchedule();
    void OnLogToFile(bool on);
    void OnSelectEnabled(bool on);
    void ApplyMaxScale();
    void ResetList();
    // Greys the values of the list while the reads fail (on), or gives them their colours back.
    void ShowStale(bool on);
    void ShowLoopHealth();
    // The period of the Log period box: its entry's, or a typed one; -1 when there is none.
    int LogPeriodMs() const;
    // The entry the Log period box shows, or -1 for typed text.
    int LogPeriodIndex() const;
    void WriteCsvLine(const std::string& line);
    void ShowMessage(const std::string& text);
    void AddMarker(ChartMarkerKind kind, const std::string& origin = std::string());
    std::vector<int> TickedPorts() const;
    void UpdateReadoutSeries();
    void OnSaveChart();
    void OnMeasure();
    void OnOpenLog();
    void SaveSnrTable(const std::vector<SnrPortResult>& results, double limit);

    ChipDevice& chip_;
    LogRoute* log_;
    ScanSettings settings_;
    Messages messages_;
    std::string logPeriodKey_;
    std::function<std::time_t()> clock_;
    std::function<int64_t()> tickClock_;
    FileChooser chooser_;

    ScanChart* chart_ = nullptr;
    ConfigListCtrl* list_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* autoScroll_ = nullptr;
    QComboBox* maxScale_ = nullptr;
    QCheckBox* selectEnabled_ = nullptr;
    QCheckBox* logToFile_ = nullptr;
    QLineEdit* fileName_ = nullptr;
    QPushButton* rebaseline_ = nullptr;
    QComboBox* logPeriod_ = nullptr;
    QPushButton* saveChart_ = nullptr;
    QPushButton* measure_ = nullptr;
    QPushButton* openLog_ = nullptr;
    QLabel* loopHealthLine_ = nullptr;
    QPointer<SnrMeasureDialog> measureDialog_;
    std::unique_ptr<PageTimer> scanTimer_;
    std::unique_ptr<PageTimer> logTimer_;

    // What the last scan tick read, per port.
    int portCount_ = 0;
    int ticksUnshown_ = 0;  // ticks since the last one whose values went to the screen
    int32_t rawCount_[kMaxPorts] = {};
    int32_t snr_[kMaxPorts] = {};
    int32_t threshold_[kMaxPorts] = {};
    int32_t referenceCopy_[kMaxPorts] = {};
    int32_t buttonOn_[kMaxPorts] = {};
    PortStatistics statistics_;
    ReadFailureRun readFailures_;
    ScanCsvLog csv_;
    std::vector<int> csvPorts_;  // the ports of the log's last header line
    bool scanFresh_ = false;     // the run's last scan tick read the chip
    // While reads fail: since when, and the text colours of the values shown greyed meanwhile
    // ("cnt" to "min" of every row), given back when a read works again.
    std::time_t failingSince_ = 0;
    bool stale_ = false;
    static constexpr int kStaleColumns = 4;
    int staleColors_[kMaxPorts][kStaleColumns] = {};
    LoopHealth loopHealth_;
    // The first period of a run was made longer to keep this window's ticks apart from
    // another's; the next ticks set the timer back to the period, in the phase asked for.
    bool retiming_ = false;
    int64_t retimeDueMs_ = 0;  // the time of the next tick while retiming

    GrowingPlaces places_;

    // The list at its layout's place, ending a margin above the page's bottom edge.
    void FitList();
};

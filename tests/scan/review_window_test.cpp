// The review window: a log of the page's own run opened with "Open log...", the stretch
// chosen on the chart, "Measure...", and a second log drawn over the first and compared.

#include <sys/stat.h>

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "scan/chart_history_csv.h"
#include "scan/log_statistics.h"
#include "scan/review_measure_dialog.h"
#include "scan/review_window.h"
#include "tests/scan/scan_page_fixture.h"

namespace {

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c != '\r' && c != '\n') {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

class ReviewWindowTest : public ScanPageTest {
protected:
    // A run of the page with "Log to File" and a log line after every scan tick, so the log
    // holds the chart's samples; port 3 touched from tick 100 to 149. The log's clock goes
    // with the ticks. The path of the log.
    std::string LoggedRun(int ticks) {
        ScanPage& page = Page();
        page.SetClock([this] { return ExampleTime() + static_cast<std::time_t>(tickMs_ / 1000); });
        page.logToFileBox()->click();
        page.selectEnabledBox()->click();
        page.startButton()->click();
        for (int k = 0; k < ticks; ++k) {
            if (k == 100) {
                pvsim_touch(kChipA, 3, 300);
            } else if (k == 150) {
                pvsim_touch(kChipA, 3, 0);
            }
            Tick();
            logTimer_->Fire();
        }
        page.startButton()->click();
        return (dir_ / page.fileNameField()->text().toStdString()).string();
    }

    ReviewWindow* OpenWithPage(const std::string& path) {
        saveAnswer_ = QString::fromStdString(path);
        Page().openLogButton()->click();
        return Page().findChild<ReviewWindow*>();
    }

    // A window of its own over a log's text.
    std::unique_ptr<ReviewWindow> Window(const std::string& text, const std::string& name) {
        ReviewLog log;
        EXPECT_EQ(log.Read(text), ReviewLogStatus::Ok);
        auto window =
            std::make_unique<ReviewWindow>(std::move(log), QString::fromStdString(name), 0);
        window->SetMessages([this](const std::string& message) { messages_.push_back(message); });
        window->SetFileChooser([this](QWidget*, const FileRequest& request) {
            saveRequests_.push_back(request);
            return saveAnswer_;
        });
        window->show();
        QCoreApplication::processEvents();  // laid out: the chart at its size
        return window;
    }
};

// "Open log..." on a log of the page's own run: the chart of the live run, sample for sample
// and pixel for pixel, and Measure on the whole file with the figures of pvtool-cli stats.
TEST_F(ReviewWindowTest, ALoggedRunOpensWithTheLiveChartsSamplesAndPixels) {
    const std::string path = LoggedRun(300);
    ReviewWindow* review = OpenWithPage(path);
    ASSERT_NE(review, nullptr) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(messages_, std::vector<std::string>{});
    ASSERT_EQ(saveRequests_.size(), 1u);
    EXPECT_EQ(saveRequests_[0].mode, FileRequest::Open);
    EXPECT_EQ(saveRequests_[0].filter, "CSV Files (*.csv);;All Files (*)");
    EXPECT_EQ(review->noteLine()->text(), "") << "nothing skipped";

    EXPECT_TRUE(review->chart()->readoutFromStart()) << "a log's sample by its time in the log";
    EXPECT_FALSE(Page().chart()->readoutFromStart());
    const ChartHistory& live = Page().chart()->history();
    const ChartHistory& shown = review->chart()->history();
    ASSERT_EQ(shown.Count(), live.Count());
    ASSERT_EQ(shown.Count(), 300);
    for (int k = 0; k < live.Count(); ++k) {
        for (int port = 0; port < kMaxPorts; ++port) {
            const int32_t want = port < live.Length(k) ? live.Values(k)[port] : CHART_NO_VALUE;
            ASSERT_EQ(shown.Values(k)[port], want) << "sample " << k << " port " << port;
        }
    }
    // What the live chart draws from its samples, at the review chart's size and scale.
    ScanChart reference;
    reference.resize(review->chart()->size());
    reference.SetColors(kSeriesColors, kSeriesColorCount);
    reference.SetAutoScroll(false);
    reference.Attach();
    reference.SetRange(review->chart()->min(), review->chart()->max());
    for (int k = 0; k < live.Count(); ++k) {
        reference.AddSample(live.Values(k), live.Length(k));
    }
    reference.Redraw();
    EXPECT_EQ(review->chart()->backBuffer(), reference.backBuffer());
    EXPECT_EQ(review->chart()->markers().all().size(), 1u) << "the run's Start";

    // Measure on the whole file: the noise and SNR of pvtool-cli stats (LogStatisticsCsv).
    review->measureButton()->click();
    auto* dialog = qobject_cast<ReviewMeasureDialog*>(review->measureDialog());
    ASSERT_NE(dialog, nullptr);
    ReviewLog file;
    ASSERT_EQ(file.Load(path), ReviewLogStatus::Ok);
    std::istringstream csv(LogStatisticsCsv(LogStatistics(file, WholeLog(file))));
    std::string line;
    std::getline(csv, line);
    int row = 0;
    for (; std::getline(csv, line); ++row) {
        const std::vector<std::string> stats = SplitCsv(line);
        ASSERT_LT(row, dialog->table()->rowCount());
        auto cell = [&](int column) {
            return dialog->table()->item(row, column)->text().toStdString();
        };
        EXPECT_EQ(cell(0), stats[0]);
        EXPECT_EQ(cell(1), stats[3]) << "noise of port " << stats[0];
        EXPECT_EQ(cell(5), stats[4]) << "SNR of port " << stats[0];
        EXPECT_EQ(cell(6), stats[0] == "3" ? "PASS" : "no touch") << "port " << stats[0];
    }
    EXPECT_EQ(row, 19) << "ports 0 to 18";
    // The limit moves the verdict.
    dialog->passLimitBox()->setValue(1000);
    EXPECT_EQ(dialog->table()->item(3, 6)->text(), "FAIL");
}

TEST_F(ReviewWindowTest, OpenLogRefusesAFileThatIsNoLogWithTheReason) {
    const std::string path = (dir_ / "chart.png").string();
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    EXPECT_EQ(OpenWithPage(path), nullptr);
    EXPECT_EQ(messages_, std::vector<std::string>{path + ": Not a log: binary data"});
    saveAnswer_.clear();
    Page().openLogButton()->click();
    EXPECT_EQ(messages_.size(), 1u) << "cancelled: nothing";
}

// 200 samples 100 ms apart of ports 0 and 1: port 0 at the level, give or take the noise, port
// 1 the sample's index.
std::string History(int32_t level, int32_t noise = 2) {
    ChartHistory history;
    for (int k = 0; k < 200; ++k) {
        const int32_t values[] = {level + (k % 2 == 0 ? -noise : noise), k};
        history.Append(values, 2, 100 * k);
    }
    return ChartHistoryCsv(history, {0, 1});
}

// Pointer and keyboard choose the same stretch: a drag over the plot, or its seconds typed.
TEST_F(ReviewWindowTest, DraggingOverTheChartOrTypingSecondsChoosesTheStretch) {
    const std::unique_ptr<ReviewWindow> review = Window(History(0), "h.csv");
    ScanChart* chart = review->chart();
    const QRect plot = chart->plotRect();
    const int y = plot.center().y();
    EXPECT_EQ(review->stretch().count, 200);
    EXPECT_EQ(review->list()->GetCellText(1, 2), "200");

    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(plot.left() + 10, y));
    QTest::mouseMove(chart, QPoint(plot.left() + 30, y));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(plot.left() + 50, y));
    EXPECT_EQ(review->stretch().first, 10);
    EXPECT_EQ(review->stretch().count, 41);
    EXPECT_EQ(review->list()->GetCellText(1, 2), "41") << "samples of port 1";
    EXPECT_EQ(review->list()->GetCellText(0, 3), "0.0") << "-2/41, never -0.0";
    EXPECT_EQ(review->list()->GetCellText(1, 6), "50") << "port 1's largest in the stretch";
    EXPECT_DOUBLE_EQ(review->fromBox()->value(), 1.0);
    EXPECT_DOUBLE_EQ(review->toBox()->value(), 5.0);
    EXPECT_EQ(review->stretchLine()->text(), "Samples 10 to 50 (1.000 s to 5.000 s)");

    // a drag that comes back to where it began chooses nothing
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(plot.left() + 80, y));
    QTest::mouseMove(chart, QPoint(plot.left() + 120, y));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(plot.left() + 80, y));
    EXPECT_EQ(review->stretch().first, 10);
    EXPECT_EQ(review->stretch().count, 41);

    review->toBox()->setValue(12.0);
    review->fromBox()->setValue(2.05);
    EXPECT_EQ(review->stretch().first, 21);
    EXPECT_EQ(review->stretch().count, 100);
    EXPECT_EQ(review->list()->GetCellText(1, 6), "120");

    review->wholeFileButton()->click();
    EXPECT_EQ(review->stretch().count, 200);
}

// How many pixels of the chart's grab have the colour.
int PixelsOf(const QImage& image, QRgb color, int row) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        count += (image.pixel(x, row) & 0xFFFFFF) == (color & 0xFFFFFF) ? 1 : 0;
    }
    return count;
}

TEST_F(ReviewWindowTest, ASecondLogIsDrawnDashedAndComparedPortByPort) {
    const std::unique_ptr<ReviewWindow> review = Window(History(0), "before.csv");
    ScanChart* chart = review->chart();
    const QRgb portZero = chart->SeriesColor(0);
    // The plot's pixels of port 0's colour in the row of 200, as the window is now laid out.
    auto drawnAt200 = [chart, portZero] {
        QCoreApplication::processEvents();
        const ChartScale scale(chart->min(), chart->max(), chart->plotRect().height());
        return PixelsOf(chart->grab().toImage(), portZero,
                        chart->plotRect().top() + scale.Row(200));
    };
    EXPECT_EQ(drawnAt200(), 0);
    EXPECT_FALSE(review->saveComparisonButton()->isEnabled());

    const std::string second = (dir_ / "after.csv").string();
    std::ofstream(second, std::ios::binary) << History(200, 0);
    ASSERT_TRUE(review->CompareWithFile(QString::fromStdString(second)));
    ASSERT_TRUE(review->comparing());
    // dashed: the port's colour along the second log's level, with gaps
    const int drawn = drawnAt200();
    EXPECT_GT(drawn, 200 / 4);
    EXPECT_LT(drawn, 200 * 3 / 4);

    QTableWidget* table = review->comparisonTable();
    ASSERT_EQ(table->rowCount(), 2);
    const std::vector<std::string> cells = ComparisonCells(review->comparison()[0]);
    for (int column = 0; column < kComparisonColumns; ++column) {
        EXPECT_EQ(table->item(0, column)->text().toStdString(), cells[column]) << column;
    }
    // port 0 stands 200 higher: a larger max delta, shown as better
    EXPECT_EQ(table->item(0, kMaxDeltaChangeColumn)->text(), "+198");
    EXPECT_EQ(table->item(0, kMaxDeltaChangeColumn)->background().color(),
              QColor(0xC8, 0xF0, 0xC8));
    EXPECT_EQ(table->item(1, kMaxDeltaChangeColumn)->background().style(), Qt::NoBrush)
        << "port 1 the same in both";

    // A stretch compares the second log's samples under the same columns.
    review->SetStretch(10, 50);
    EXPECT_EQ(review->comparison()[0].first.samples, 50);
    EXPECT_EQ(review->comparison()[0].second.samples, 50);
    EXPECT_EQ(review->comparison()[0].second.maxDelta, 200);
    review->SetWholeFile();

    // Saved through the safe writer: the table as CSV; a read-only target is refused.
    saveAnswer_ = QString::fromStdString((dir_ / "cmp.csv").string());
    review->saveComparisonButton()->click();
    ASSERT_FALSE(saveRequests_.empty());
    EXPECT_EQ(saveRequests_.back().proposedName, "before_vs_after.csv");
    EXPECT_EQ(File("cmp.csv"), ComparisonCsv(review->comparison()));
    ::chmod((dir_ / "cmp.csv").c_str(), 0444);
    review->saveComparisonButton()->click();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Create file failed: " + (dir_ / "cmp.csv").string(), 0), 0u)
        << messages_[0];
}

// Two logs of two runs each: aligned at a Start of each, the second log's samples move.
TEST_F(ReviewWindowTest, AlignsTheSecondLogAtAChosenMarker) {
    auto log = [](int firstRun) {
        std::string text;
        for (int run = 0; run < 2; ++run) {
            text += CsvHeaderLine({0});
            for (int k = 0; k < (run == 0 ? firstRun : 30); ++k) {
                text += CsvDataLine(ExampleTime() + k, {{0, run * 100 + k, 1000, 1000}});
            }
        }
        return text;
    };
    const std::unique_ptr<ReviewWindow> review = Window(log(20), "a.csv");
    ReviewLog second;
    ASSERT_EQ(second.Read(log(35)), ReviewLogStatus::Ok);
    review->CompareWith(std::move(second), "b.csv");
    QComboBox* align = review->alignBox();
    ASSERT_EQ(align->count(), 3);
    EXPECT_EQ(align->itemText(2), "marker 2: Start (sample 20 and 35)");
    EXPECT_EQ(review->alignOffset(), 0);
    align->setCurrentIndex(2);
    EXPECT_EQ(review->alignOffset(), 20 - 35);
    align->setCurrentIndex(0);
    EXPECT_EQ(review->alignOffset(), 0);
}

TEST_F(ReviewWindowTest, ACutLogOpensWithItsNoteAndARefusedSecondLogIsTold) {
    std::string text = History(0);
    text.resize(text.size() - 3);
    const std::unique_ptr<ReviewWindow> review = Window(text, "cut.csv");
    EXPECT_EQ(review->noteLine()->text(), "Skipped 1 of 201 lines: line 201 cut short");
    EXPECT_EQ(review->log().Count(), 199);

    const std::string png = (dir_ / "x.png").string();
    std::ofstream(png, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0", 10);
    EXPECT_FALSE(review->CompareWithFile(QString::fromStdString(png)));
    EXPECT_FALSE(review->comparing());
    EXPECT_EQ(messages_, std::vector<std::string>{png + ": Not a log: binary data"});

    // Beside a second log, the note says which of the two it is about.
    ReviewLog second;
    ASSERT_EQ(second.Read(History(0)), ReviewLogStatus::Ok);
    review->CompareWith(std::move(second), "b.csv");
    EXPECT_EQ(review->noteLine()->text(), "cut.csv: Skipped 1 of 201 lines: line 201 cut short");
}

}  // namespace

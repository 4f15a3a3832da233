#include "shell/log_page.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace {

// A time of day today, local time.
std::time_t At(int hour, int minute, int second) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class LogPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        page_.resize(500, 300);
        page_.SetClock([this] { return now_; });
        page_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    }

    LogPage page_;
    std::time_t now_ = At(12, 34, 56);
};

TEST_F(LogPageTest, LinesInCallOrderWithTimeStamp) {
    page_.AddLine("first");
    page_.AddLine("second");  // the same second: the same stamp
    now_ = At(7, 5, 3);
    page_.AddErrorLine("Failed to open x!\n");
    page_.AddLine("");
    EXPECT_EQ(page_.Lines(), (QStringList{"12:34:56\tfirst", "12:34:56\tsecond",
                                          "07:05:03\t*** Failed to open x!\n", "07:05:03\t"}));
}

TEST_F(LogPageTest, TrailingLineFeedIsKeptButNotShown) {
    page_.AddLine("Write reg:9a val:12 \n");
    EXPECT_TRUE(page_.Lines().front().endsWith(" \n"));
    EXPECT_EQ(page_.list()->item(0)->text(), "12:34:56\tWrite reg:9a val:12 ");
}

TEST_F(LogPageTest, LongLineMakesTheListScrollSideways) {
    QScrollBar* bar = page_.list()->horizontalScrollBar();
    page_.AddLine("short");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0);
    page_.AddLine(std::string(400, 'W'));
    QCoreApplication::processEvents();
    const int range = bar->maximum();
    EXPECT_GT(range, 0);
    // A shorter line later does not shrink the range.
    page_.AddLine("short again");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), range);
}

TEST_F(LogPageTest, ListKeepsOrderAndAlwaysShowsItsVerticalBar) {
    EXPECT_FALSE(page_.list()->isSortingEnabled());
    EXPECT_EQ(page_.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    for (const char* text : {"c", "a", "b"}) {
        page_.AddLine(text);
    }
    EXPECT_EQ(page_.list()->item(0)->text(), "12:34:56\tc");
    EXPECT_EQ(page_.list()->item(2)->text(), "12:34:56\tb");
}

// A periodic job's line that comes again with nothing between is counted under it, the count's
// line stamped with the latest repeat; any other line ends the run, and the text then stands
// in full again.
TEST_F(LogPageTest, ARepeatedLineIsCountedUntilSomethingElseIsLogged) {
    struct Step {
        const char* text;
        bool repeatable;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        QStringList lines;
    } cases[] = {
        {"three times",
         {{"*** gone", true}, {"*** gone", true}, {"*** gone", true}},
         {"12:34:56\t*** gone", "12:34:58\t(repeated 2 times)"}},
        {"another text between",
         {{"*** gone", true}, {"Found device 9142", false}, {"*** gone", true}},
         {"12:34:56\t*** gone", "12:34:57\tFound device 9142", "12:34:58\t*** gone"}},
        {"after a count",
         {{"*** gone", true}, {"*** gone", true}, {"Reconnect", false}, {"*** gone", true}},
         {"12:34:56\t*** gone", "12:34:57\t(repeated 1 times)", "12:34:58\tReconnect",
          "12:34:59\t*** gone"}},
        {"another failure",
         {{"*** gone", true}, {"*** No ACK!", true}},
         {"12:34:56\t*** gone", "12:34:57\t*** No ACK!"}},
        // A plain line is never folded, even the same one twice.
        {"plain lines",
         {{"0x85 <-- 0x05 by user", false}, {"0x85 <-- 0x05 by user", false}},
         {"12:34:56\t0x85 <-- 0x05 by user", "12:34:57\t0x85 <-- 0x05 by user"}},
        // The repeat of a plain line by the job still counts: the text is what was logged.
        {"repeat of a plain line",
         {{"*** gone", false}, {"*** gone", true}},
         {"12:34:56\t*** gone", "12:34:57\t(repeated 1 times)"}},
    };
    for (const auto& c : cases) {
        LogPage page;
        std::time_t now = At(12, 34, 56);
        page.SetClock([&now] { return now++; });
        for (const Step& step : c.steps) {
            if (step.repeatable) {
                page.AddRepeatableLine(step.text);
            } else {
                page.AddLine(step.text);
            }
        }
        EXPECT_EQ(page.Lines(), c.lines) << c.what;
        EXPECT_EQ(page.list()->count(), c.lines.size()) << c.what;
    }
}

// An entry of several lines: its continuation lines are drawn under the first line's text,
// not under its time; the item's text is the line as added, for screen readers too.
TEST_F(LogPageTest, ContinuationLinesStandUnderTheText) {
    page_.AddErrorLine("No ACK!\nFailed to ReadRegs(0x0080) for 192 byte(s) length\n");
    QListWidget* list = page_.list();
    EXPECT_EQ(list->item(0)->text(),
              "12:34:56\t*** No ACK!\nFailed to ReadRegs(0x0080) for 192 byte(s) length");
    list->clearSelection();
    list->setCurrentItem(nullptr);
    QCoreApplication::processEvents();
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualItemRect(list->item(0));
    const int lineHeight = QFontMetrics(list->font()).lineSpacing();
    ASSERT_GE(row.height(), 2 * lineHeight) << "both lines have room";
    // The leftmost dark pixel of each line of the entry.
    const auto leftmostInk = [&](int top) {
        for (int x = row.left(); x <= row.right(); ++x) {
            for (int y = top; y < top + lineHeight && y <= row.bottom(); ++y) {
                if (qGray(shot.pixel(x, y)) < 128) {
                    return x;
                }
            }
        }
        return -1;
    };
    const int first = leftmostInk(row.top());
    const int second = leftmostInk(row.top() + lineHeight);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    const int timeWidth = QFontMetrics(list->font()).horizontalAdvance("12:34:56");
    EXPECT_GT(second - first, timeWidth) << "under the text, past the time";
}

TEST(LogPageClock, StampsWithTheLocalTime) {
    const auto stamp = [](std::time_t when) {
        char text[16];
        std::tm local{};
        localtime_r(&when, &local);
        std::strftime(text, sizeof text, "%H:%M:%S\t", &local);
        return QString::fromLatin1(text);
    };
    LogPage page;
    const std::time_t before = std::time(nullptr);
    page.AddLine("x");
    const std::time_t after = std::time(nullptr);
    const QString line = page.Lines().front();
    EXPECT_TRUE(line == stamp(before) + "x" || line == stamp(after) + "x") << line.toStdString();
}

}  // namespace

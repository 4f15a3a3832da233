#include "shell/log_page.h"

#include <gtest/gtest.h>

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

#include "ui/file_request.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <string>

namespace {

FileRequest Request(const char* suffix) {
    return {FileRequest::Save, QStringLiteral("Files (*.%1)").arg(suffix), suffix, {}};
}

TEST(FileRequestFolders, EachKindHasItsKey) {
    const struct {
        const char* suffix;
        const char* key;
    } cases[] = {
        {"pvreg", "DumpFolder"}, {"ini", "IniFolder"},
        {"png", "ChartFolder"},  {"PNG", "ChartFolder"},  // a suffix in capitals is the same kind
        {"csv", nullptr},                                 // not a kind that is remembered
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* key = FolderKey(Request(c.suffix));
        EXPECT_STREQ(key, c.key) << c.suffix;
    }
}

class FolderMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetFolderMemory({[this](const char* key) { return stored_[key]; },
                         [this](const char* key, const QString& folder) { stored_[key] = folder; },
                         {}});
    }
    void TearDown() override { SetFolderMemory({}); }

    QTemporaryDir dir_;
    std::map<std::string, QString> stored_;
};

TEST_F(FolderMemoryTest, TheDialogOpensWhereItsKindWasLast) {
    const QString dumps = dir_.filePath("dumps");
    ASSERT_TRUE(QDir().mkpath(dumps));
    stored_["DumpFolder"] = dumps;
    QFileDialog dump;
    ApplyFileRequest(dump, Request("pvreg"));
    EXPECT_EQ(dump.directory().absolutePath(), QDir(dumps).absolutePath());

    // Another kind keeps the working folder.
    QFileDialog ini;
    ApplyFileRequest(ini, Request("ini"));
    EXPECT_EQ(ini.directory().absolutePath(), QDir::current().absolutePath());
}

TEST_F(FolderMemoryTest, AFolderThatIsGoneIsNotUsed) {
    stored_["ChartFolder"] = dir_.filePath("gone");
    QFileDialog chart;
    ApplyFileRequest(chart, Request("png"));
    EXPECT_EQ(chart.directory().absolutePath(), QDir::current().absolutePath());
}

TEST_F(FolderMemoryTest, TheChosenFilesFolderIsRememberedForItsKind) {
    RememberChosenFolder(Request("ini"), dir_.filePath("bench/LoadReg.ini"));
    RememberChosenFolder(Request("csv"), dir_.filePath("logs/x.csv"));
    RememberChosenFolder(Request("png"), QString());  // cancelled
    EXPECT_EQ(stored_, (std::map<std::string, QString>{{"IniFolder", dir_.filePath("bench")}}));
}

// A bench folder is one holding a file "BENCH" here. A folder remembered from another bench
// (at or inside it) gives way to the working folder, the present bench's; one inside the
// present bench or in no bench is used. The remembered one stays in the dialog's history.
TEST_F(FolderMemoryTest, AFolderOfAnotherBenchGivesWayToThisBenchsFolder) {
    const QString old = dir_.filePath("old");
    const QString now = dir_.filePath("now");
    for (const QString& folder : {old + "/charts", now + "/charts", dir_.filePath("pictures")}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    for (const QString& bench : {old, now}) {
        QFile marker(bench + "/BENCH");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    SetFolderMemory({[this](const char* key) { return stored_[key]; },
                     [this](const char* key, const QString& folder) { stored_[key] = folder; },
                     [](const QString& folder) { return QFileInfo::exists(folder + "/BENCH"); }});
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(now));
    const struct {
        QString remembered;
        QString opens;
    } cases[] = {
        {old, now},                                              // another bench's folder
        {old + "/charts", now},                                  // inside another bench
        {now + "/charts", now + "/charts"},                      // inside this bench
        {dir_.filePath("pictures"), dir_.filePath("pictures")},  // in no bench
    };
    for (const auto& c : cases) {
        stored_["ChartFolder"] = c.remembered;
        QFileDialog chart;
        ApplyFileRequest(chart, Request("png"));
        EXPECT_EQ(chart.directory().absolutePath(), QDir(c.opens).absolutePath())
            << c.remembered.toStdString();
        if (c.opens != c.remembered) {
            EXPECT_TRUE(chart.history().contains(c.remembered)) << c.remembered.toStdString();
        }
    }
    QDir::setCurrent(before);
}

TEST(FileRequestFoldersUnset, NothingIsRememberedWithoutAMemory) {
    SetFolderMemory({});
    RememberChosenFolder(Request("ini"), QStringLiteral("/tmp/x.ini"));  // no crash, no store
    QFileDialog ini;
    ApplyFileRequest(ini, Request("ini"));
    EXPECT_EQ(ini.directory().absolutePath(), QDir::current().absolutePath());
}

}  // namespace

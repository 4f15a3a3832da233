#include "ui/file_request.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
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
        SetFolderMemory(
            {[this](const char* key) { return stored_[key]; },
             [this](const char* key, const QString& folder) { stored_[key] = folder; }});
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

TEST(FileRequestFoldersUnset, NothingIsRememberedWithoutAMemory) {
    SetFolderMemory({});
    RememberChosenFolder(Request("ini"), QStringLiteral("/tmp/x.ini"));  // no crash, no store
    QFileDialog ini;
    ApplyFileRequest(ini, Request("ini"));
    EXPECT_EQ(ini.directory().absolutePath(), QDir::current().absolutePath());
}

}  // namespace

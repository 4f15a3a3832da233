// Rules of the shared widgets that need no Qt.
#include <gtest/gtest.h>

#include <vector>

#include "ui/column_def.h"

namespace {

// --- column specification string -------------------------------------------------------------

struct ColumnCase {
    const char* text;
    std::vector<ColumnDef> columns;
};

class ColumnStringParse : public testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnStringParse, Columns) {
    const std::vector<ColumnDef> got = ParseColumnDefs(GetParam().text);
    const std::vector<ColumnDef>& want = GetParam().columns;
    ASSERT_EQ(got.size(), want.size()) << '"' << GetParam().text << '"';
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].heading, want[i].heading) << "column " << i;
        EXPECT_EQ(got[i].width, want[i].width) << "column " << i;
        EXPECT_EQ(got[i].align, want[i].align) << "column " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, ColumnStringParse,
    testing::Values(ColumnCase{"", {}},
                    // separators only: every piece is empty and dropped
                    ColumnCase{";;,;", {}},
                    // width and alignment absent: 100 pixels, left
                    ColumnCase{"Name", {{"Name", 100, ALIGN_LEFT}}},
                    // blanks are kept in the heading, skipped before the width
                    ColumnCase{" ,18,1", {{" ", 18, ALIGN_CENTRE}}},
                    ColumnCase{"a,  7,2;b,5,3", {{"a", 7, ALIGN_RIGHT}, {"b", 5, ALIGN_LEFT}}},
                    // empty fields vanish, so a missing heading shifts the width into its place
                    ColumnCase{",30,1", {{"30", 1, ALIGN_LEFT}}},
                    ColumnCase{"a,,,2", {{"a", 2, ALIGN_LEFT}}},
                    // the width is read like atoi: digits up to the first other character
                    ColumnCase{"a,12px,1", {{"a", 12, ALIGN_CENTRE}}},
                    ColumnCase{"a,wide,1", {{"a", 0, ALIGN_CENTRE}}},
                    // fields after the third are ignored; empty entries are dropped
                    ColumnCase{"a,1,2,9,9;;b", {{"a", 1, ALIGN_RIGHT}, {"b", 100, ALIGN_LEFT}}}));

}  // namespace

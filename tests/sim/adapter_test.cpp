#include "sim_adapter.h"

namespace {
class AdapterTest : public SimBenchTest {};
TEST_F(AdapterTest, DefaultBenchListsTwoChannels) {
    DWORD count = 0;
    ASSERT_EQ(FT_OK, FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY));
    EXPECT_EQ(2u, count);
}
}  // namespace

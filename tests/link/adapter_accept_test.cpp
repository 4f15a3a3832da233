#include <gtest/gtest.h>

#include "link/my_ft_spi.h"

namespace {

struct AcceptCase {
    const char* description;
    int accepted;
};

class AdapterAccept : public testing::TestWithParam<AcceptCase> {};

TEST_P(AdapterAccept, ByDescription) {
    EXPECT_EQ(CMyFtSpi::IsAcceptedAdapter(GetParam().description), GetParam().accepted)
        << '"' << GetParam().description << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, AdapterAccept,
    testing::Values(AcceptCase{"FT2232H MiniModule A", 1}, AcceptCase{"Tessel Debug Kit A", 1},
                    AcceptCase{"USB -> SPI Tessel Writer A", 1},
                    // the name may stand anywhere in the description
                    AcceptCase{"My FT2232H MiniModule rev2 A", 1},
                    // second channel of the dual chip
                    AcceptCase{"FT2232H MiniModule B", 0},
                    // "A" must be the very last character
                    AcceptCase{"FT2232H MiniModule A ", 0}, AcceptCase{"FT2232H MiniModule", 0},
                    // case matters, in the name and in the channel letter
                    AcceptCase{"ft2232h minimodule A", 0}, AcceptCase{"FT2232H MiniModule a", 0},
                    // an ordinary FTDI part is not one of ours
                    AcceptCase{"Dual RS232-HS A", 0}, AcceptCase{"A", 0}, AcceptCase{"", 0}));

}  // namespace

// What only the libftdi1 backend does: channels listed and described as the vendor library
// lists them, and the choice between the two libraries with the texts it leaves.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/my_ft_spi.h"
#include "tests/link/link_bench.h"

namespace linktest {
namespace {

namespace fs = std::filesystem;

struct Listed {
    std::string description;
    std::string serial;
    FT_DWORD type;
    FT_DWORD id;
};

struct ListingCase {
    const char* name;
    const char* bench;
    FT_DWORD count;               // channels listed
    std::vector<Listed> opened;   // the first channels, each opened and asked
    std::vector<int> unopenable;  // listed channels the bench has no device for
};

class Ftdi1Listing : public LinkBench, public testing::WithParamInterface<ListingCase> {};

TEST_P(Ftdi1Listing, ChannelsAsTheVendorLibraryGivesThem) {
    const ListingCase& c = GetParam();
    Configure(c.bench);
    FT_DWORD count = 0;
    ASSERT_EQ(FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, c.count);
    for (size_t index = 0; index < c.opened.size(); ++index) {
        SCOPED_TRACE(index);
        FT_HANDLE handle = nullptr;
        ASSERT_EQ(FtOpen(static_cast<int>(index), &handle), FT_OK);
        FT_DWORD type = 99;
        FT_DWORD id = 0;
        char serial[260] = "x";
        char description[260] = "x";
        ASSERT_EQ(Ftd2xx().FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr),
                  FT_OK);
        EXPECT_EQ(description, c.opened[index].description);
        EXPECT_EQ(serial, c.opened[index].serial);
        EXPECT_EQ(type, c.opened[index].type);
        EXPECT_EQ(id, c.opened[index].id);
        EXPECT_EQ(Ftd2xx().FT_Close(handle), FT_OK);
    }
    for (int index : c.unopenable) {
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(FtOpen(index, &handle), 3u) << index;  // FT_DEVICE_NOT_OPENED
    }
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FtOpen(static_cast<int>(c.count), &handle), FT_DEVICE_NOT_FOUND) << "past the list";
}

INSTANTIATE_TEST_SUITE_P(
    Benches, Ftdi1Listing,
    testing::Values(
        // One FT2232H module: one USB device, two channels, letters on description and serial.
        ListingCase{"DualChip",
                    nullptr,
                    2,
                    {{"FT2232H MiniModule A", "PV01A1B2A", 6, 0x04036010},
                     {"FT2232H MiniModule B", "PV01A1B2B", 6, 0x04036010}},
                    {}},
        // An FT4232H lists four channels whatever the bench describes; only A is wired.
        ListingCase{
            "QuadChip", kBenchType7, 4, {{"FT2232H MiniModule A", "", 7, 0x04036011}}, {1, 2, 3}},
        // A single-channel FT232H: the product string alone, no letter added.
        ListingCase{"SingleChannel",
                    kBenchWriter,
                    1,
                    {{"USB -> SPI Tessel Writer A", "", 8, 0x04036014}},
                    {}},
        // An FT2232D (bcdDevice 0x500): libftdi1's TYPE_2232C is the vendor library's type 4.
        ListingCase{"FullSpeedDualChip",
                    "[Adapter0]\ndescription = Dual RS232 A\nserial = FT0001A\ntype = 4\n",
                    2,
                    {{"Dual RS232 A", "FT0001A", 4, 0x04036010}},
                    {1}},
        // No device at all.
        ListingCase{"Empty", kBenchEmpty, 0, {}, {}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return info.param.name; });

TEST_F(LinkBench, OpenChannelCannotBeOpenedTwice) {
    FT_DWORD count = 0;
    ASSERT_EQ(FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    FT_HANDLE first = nullptr;
    FT_HANDLE second = nullptr;
    ASSERT_EQ(FtOpen(0, &first), FT_OK);
    EXPECT_EQ(FtOpen(0, &second), 3u);  // claimed: FT_DEVICE_NOT_OPENED
    EXPECT_EQ(Ftd2xx().FT_Close(first), FT_OK);
    EXPECT_EQ(Ftd2xx().FT_Close(first), FT_INVALID_HANDLE) << "closed handles are not reused";
    EXPECT_EQ(FtOpen(0, &second), FT_OK);
    EXPECT_EQ(Ftd2xx().FT_Close(second), FT_OK);
}

// --- choosing the library ---------------------------------------------------------------------

std::string Missing(const char* file) {
    return (fs::temp_directory_path() / "pv-no-such-dir" / file).string();
}

std::string LoadFailure(const std::string& path) {
    return "LoadLibrary(\"" + path + "\") failed(-1)\n";
}

class LibraryChoice : public LinkBench {
protected:
    void SetUp() override {
        LinkBench::SetUp();
        // No vendor library on this machine; libftdi1 is the simulated one.
        SetFtd2xxLibraryName(vendor_.c_str());
        SetFtdi1LibraryName(nullptr);
        unsetenv("PVTOOL_ADAPTER_LIBRARY");
    }
    void TearDown() override {
        unsetenv("PVTOOL_ADAPTER_LIBRARY");
        LinkBench::TearDown();
    }

    const std::string vendor_ = Missing("libftd2xx.so");
};

TEST_F(LibraryChoice, LibFtdi1StandsInWithoutAWord) {
    SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1);
    // The vendor library's absence is not a failure when libftdi1 serves.
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_GT(pvsim_calls("ftdi_usb_open_dev"), 0);
    EXPECT_EQ(WrittenStreams().front(),
              Hex({0x80, 0x00, 0x0B, 0x82, 0x00, 0x00, 0x80, 0x08, 0x0B, 0x8A, 0x97, 0x8D}));
}

TEST_F(LibraryChoice, NeitherLibraryReportsBoth) {
    const std::string ftdi1 = Missing("libftdi1.so.2");
    SetFtdi1LibraryName(ftdi1.c_str());
    SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(TakeErrorText(), LoadFailure(vendor_) + LoadFailure(ftdi1) +
                                   "ERROR: No USB to SPI/I2C device(s) found\n");
    EXPECT_EQ(Ftd2xx().library, nullptr);
    // Tried again at the next search.
    SetFtdi1LibraryName(nullptr);
    EXPECT_EQ(adapter.Open(), 1) << TakeErrorText();
}

TEST_F(LibraryChoice, LibFtdi1LackingAFunctionIsUnloaded) {
    SetFtdi1LibraryName(PV_SIM_NOSDC_PATH);
    SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(TakeErrorText(), LoadFailure(vendor_) + "ERROR: No USB to SPI/I2C device(s) found\n");
}

struct EnvironmentCase {
    const char* value;  // nullptr: unset
    bool opens;
    const char* text;  // what the failed search leaves after the vendor library's failure
};

class LibraryFromEnvironment : public LibraryChoice,
                               public testing::WithParamInterface<EnvironmentCase> {};

TEST_P(LibraryFromEnvironment, PicksTheLibrary) {
    SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
    if (GetParam().value != nullptr) {
        setenv("PVTOOL_ADAPTER_LIBRARY", GetParam().value, 1);
    }
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), GetParam().opens ? 1 : 0);
    EXPECT_EQ(TakeErrorText(), GetParam().opens ? "" : LoadFailure(vendor_) + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LibraryFromEnvironment,
    testing::Values(EnvironmentCase{nullptr, true, ""}, EnvironmentCase{"", true, ""},
                    // the vendor library alone: libftdi1 is not tried
                    EnvironmentCase{"ftd2xx", false, "ERROR: No USB to SPI/I2C device(s) found\n"},
                    EnvironmentCase{"libftdi1", true, ""},
                    // an unknown value is taken as unset
                    EnvironmentCase{"d2xx", true, ""}));

}  // namespace
}  // namespace linktest

// What only the libftdi1 backend does: channels listed and described as the vendor library
// lists them, and the choice between the two libraries with the texts it leaves.

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/format_text.h"
#include "link/my_ft_spi.h"
#include "sim/ftdi1_abi.h"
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

// libftdi1's function of that name, from the library this face binds: the simulated libftdi1,
// or the machine's own on the simulated libusb.
template <typename Function>
Function* Ftdi1(const char* name) {
    static void* const library = dlopen(kBackend.libraryPath, RTLD_NOW);
    void* found = library != nullptr ? dlsym(library, name) : nullptr;
    EXPECT_NE(found, nullptr) << name;
    return reinterpret_cast<Function*>(found);
}

// What the backend steers clear of: libftdi1 1.5's ftdi_usb_get_strings2 on a context with a
// channel open closes that channel's USB handle when a string cannot be read; the simulated
// libftdi1 does the same, and on the libusb face the machine's libftdi1 shows it does.
TEST_F(LinkBench, StringsThatFailCloseTheContextsChannel) {
    Configure("[Adapter0]\ndescription = FT2232H MiniModule A\n");
    ftdi_context* ctx = Ftdi1<decltype(ftdi_new)>("ftdi_new")();
    ASSERT_NE(ctx, nullptr);
    ftdi_device_list* list = nullptr;
    ASSERT_EQ(Ftdi1<decltype(ftdi_usb_find_all)>("ftdi_usb_find_all")(ctx, &list, 0, 0), 1);
    ASSERT_EQ(Ftdi1<decltype(ftdi_set_interface)>("ftdi_set_interface")(ctx, INTERFACE_A), 0);
    ASSERT_EQ(Ftdi1<decltype(ftdi_usb_open_dev)>("ftdi_usb_open_dev")(ctx, list->dev), 0);
    char serial[32] = {};
    EXPECT_EQ(Ftdi1<decltype(ftdi_usb_get_strings2)>("ftdi_usb_get_strings2")(
                  ctx, list->dev, nullptr, 0, nullptr, 0, serial, sizeof serial),
              -9);
    EXPECT_EQ(ctx->usb_dev, nullptr);
    const unsigned char pins[] = {0x80, 0x00, 0x0B};
    EXPECT_EQ(Ftdi1<decltype(ftdi_write_data)>("ftdi_write_data")(ctx, pins, sizeof pins), -666)
        << "the channel is dead";
    Ftdi1<decltype(ftdi_list_free)>("ftdi_list_free")(&list);
    Ftdi1<decltype(ftdi_free)>("ftdi_free")(ctx);
}

// libftdi1 hands a bulk-in transfer out in pieces: the first ask brings one byte and leaves
// the rest in its buffer. The queue status still counts the whole reply at the first look,
// and one read takes it, so an access costs one poll rather than one per byte.
TEST_F(LinkBench, ReplyOfManyBytesIsCountedWholeAtTheFirstLook) {
    FT_DWORD count = 0;
    ASSERT_EQ(FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FtOpen(0, &handle), FT_OK);
    ASSERT_EQ(Ftd2xx().FT_SetBitMode(handle, 0, 0x02), FT_OK);  // MPSSE
    // 300 reads of the low pins, then send what there is at once.
    std::vector<unsigned char> commands(300, 0x81);
    commands.push_back(0x87);
    FT_DWORD written = 0;
    ASSERT_EQ(Ftd2xx().FT_Write(handle, commands.data(), static_cast<FT_DWORD>(commands.size()),
                                &written),
              FT_OK);
    ASSERT_EQ(written, commands.size());
    pvsim_clear_records();
    FT_DWORD waiting = 0;
    ASSERT_EQ(Ftd2xx().FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 300u);
    std::vector<unsigned char> replies(400);
    FT_DWORD got = 0;
    ASSERT_EQ(Ftd2xx().FT_Read(handle, replies.data(), 400, &got), FT_OK);
    EXPECT_EQ(got, 300u) << "all of it, and nothing more";
    EXPECT_EQ(pvsim_calls("usb_bulk_in"), 1) << "one transfer brought it";
    EXPECT_EQ(Ftd2xx().FT_GetQueueStatus(handle, &waiting), FT_OK);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(Ftd2xx().FT_Close(handle), FT_OK);
}

// Through libftdi1's calls alone (a version whose layout is not known), a look takes one byte
// of what a USB read brought and the queue shows that byte: the rest waits in libftdi1's
// buffer for the next look. No read asks libftdi1 for a byte that has not come, so the one
// USB read an access makes is all it makes: a second would be libftdi1 waiting out the
// adapter's latency timer.
TEST_F(LinkBench, PublicCallsAloneTakeAByteALookAndNeverWaitForMore) {
    SetFtdi1PublicCallsOnly(true);
    UseSimulatedLibrary();
    LinkClock::SetTickSource(BenchTick);  // a look a millisecond: many looks here
    const std::vector<uint8_t> expected = [] {
        std::vector<uint8_t> bytes(256);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<uint8_t>(3 * i + 1);
        }
        return bytes;
    }();
    // Above the scan's registers, which the chip's scanning rewrites as time passes.
    ASSERT_EQ(pvsim_chip_write(0x2C, 0x100, expected.data(), 256), 1);
    {
        Connection conn(0x2C);
        ASSERT_TRUE(conn) << TakeErrorText();
        pvsim_clear_records();
        std::vector<uint8_t> got(256, 0xEE);
        ASSERT_EQ(conn.Read(0x100, got.data(), 256), 1) << TakeErrorText();
        EXPECT_EQ(got, expected);
        EXPECT_EQ(pvsim_calls("usb_bulk_in"), 1);
        EXPECT_EQ(pvsim_calls("latency_wait"), 0);
        // 4 + 8 x (3 + 33) replies, one libftdi1 read each.
        if (!BindsTheMachinesLibrary()) {
            EXPECT_EQ(pvsim_calls("ftdi_read_data"), 292);
        }
    }
    SetFtdi1PublicCallsOnly(false);
    UseSimulatedLibrary();
}

// Through libftdi1's calls alone a look never shows more replies than the read still needs, so
// a byte of no command in front of an access's replies is not seen beside them: read as the
// first reply, it lands in an acknowledge slot, the access fails with the bytes behind it still
// waiting, and the next access resyncs and reads the chip's bytes.
TEST_F(LinkBench, PublicCallsAloneStillFailAnAccessAStrayShifts) {
    SetFtdi1PublicCallsOnly(true);
    UseSimulatedLibrary();
    LinkClock::SetTickSource(BenchTick);
    const uint8_t expected[4] = {0x11, 0x22, 0x33, 0x44};
    ASSERT_EQ(pvsim_chip_write(0x2C, 0x0100, expected, 4), 1);
    {
        Connection conn(0x2C);
        ASSERT_TRUE(conn) << TakeErrorText();
        ASSERT_EQ(pvsim_set_fault("stray_reply", 1), 1);
        uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(conn.Read(0x0100, got, 4), 0);
        EXPECT_EQ(TakeErrorText(), "No ACK!\nFailed to ReadRegs(0x0100) for 4 byte(s) length\n");
        EXPECT_EQ(got[0], 0xEE);
        ASSERT_EQ(pvsim_set_fault("stray_reply", 0), 1);
        ASSERT_EQ(conn.Read(0x0100, got, 4), 1) << TakeErrorText();
        EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(expected, expected + 4));
    }
    SetFtdi1PublicCallsOnly(false);
    UseSimulatedLibrary();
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
    EXPECT_GT(pvsim_calls(kBackend.openCall), 0);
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
    SetFtdi1LibraryName(kBackend.lackingPath);
    SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(TakeErrorText(), LoadFailure(vendor_) + "ERROR: No USB to SPI/I2C device(s) found\n");
}

// Reads registers through a connection of its own: what PVTool does with an adapter.
void ExpectRegistersRead() {
    std::vector<uint8_t> expected(42);
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = static_cast<uint8_t>(0x5A + 7 * i);
    }
    ASSERT_EQ(pvsim_chip_write(kChip, 0x0100, expected.data(), 42), 1);
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    std::vector<uint8_t> got(42, 0xEE);
    ASSERT_EQ(conn.Read(0x0100, got.data(), 42), 1) << TakeErrorText();
    EXPECT_EQ(got, expected);
}

// A libftdi1 older than 1.4 is refused before anything of it is used.
TEST_F(LibraryChoice, LibFtdi1BeforeVersion1_4IsRefused) {
    if (BindsTheMachinesLibrary()) {
        GTEST_SKIP() << "the machine's own libftdi1 gives its own version";
    }
    for (const long version : {100L, 103L}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(pvsim_set_fault("library_version", version), 1);
        SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
        CMyFtSpi adapter;
        EXPECT_EQ(adapter.Open(), 0);
        EXPECT_EQ(TakeErrorText(),
                  LoadFailure(vendor_) +
                      FormatText("libftdi1.so.2 is libftdi1 1.%ld; libftdi1 1.4 or later is "
                                 "needed\n",
                                 version % 100) +
                      "ERROR: No USB to SPI/I2C device(s) found\n");
        EXPECT_EQ(pvsim_calls("ftdi_new"), 0) << "nothing of it was used";
    }
}

// The bench describes the libftdi1 it stands for ([Libftdi1] version): 1.4, whose read buffer
// count the backend reads, 1.6 and 2.0, read through libftdi1's calls alone. Each serves, and
// a search that finds nothing names it.
TEST_F(LibraryChoice, LibFtdi1From1_4OnServes) {
    if (BindsTheMachinesLibrary()) {
        GTEST_SKIP() << "the machine's own libftdi1 gives its own version";
    }
    for (const std::string version : {"1.4", "1.6", "2.0"}) {
        SCOPED_TRACE(version);
        const std::string described = "[Libftdi1]\nversion = " + version + "\n";
        ASSERT_EQ(pvsim_configure((described + "[Adapter0]\ndescription = FT2232H MiniModule A\n"
                                               "[Chip0]\naddress = 0x2C\n")
                                      .c_str()),
                  1);
        SetAdapterLibraryChoice(AdapterLibraryChoice::Either);
        LinkClock::SetTickSource(BenchTick);  // a look a millisecond: one byte a look from 1.6
        ExpectRegistersRead();
        EXPECT_EQ(Ftdi1BackendVersion(), version);
        ASSERT_EQ(pvsim_configure(described.c_str()), 1);
        FT_DWORD count = 1;
        ASSERT_EQ(FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
        EXPECT_EQ(count, 0u);
        const std::string advice = TakeAdapterSearchAdvice();
        EXPECT_NE(advice.find(" (libftdi1 " + version + "), which lists no FTDI device.\n"),
                  std::string::npos)
            << advice;
    }
}

// Debian's libftdi1-2, where installed, is the version the backend was written for: what it
// says is whatever it finds on this machine's USB, never the version refusal.
TEST_F(LibraryChoice, DebiansLibFtdi1PassesTheVersionCheck) {
    const char* debian = "/usr/lib/x86_64-linux-gnu/libftdi1.so.2";
    if (!fs::exists(debian)) {
        GTEST_SKIP() << debian << " is not installed";
    }
    SetFtdi1LibraryName(debian);
    SetAdapterLibraryChoice(AdapterLibraryChoice::LibFtdi1Only);
    FT_DWORD count = 0;
    FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    EXPECT_NE(Ftd2xx().library, nullptr) << "not bound";
    EXPECT_EQ(std::string(GetErrorText()).find("supported"), std::string::npos);
    SetFtdi1LibraryName(nullptr);
}

struct EnvironmentCase {
    const char* value;  // nullptr: unset
    bool opens;
    const char* text;    // what the failed search leaves after the vendor library's failure
    bool vendorTried;    // whether that failure comes first
    const char* advice;  // how the advice starts, on a failed search
};

class LibraryFromEnvironment : public LibraryChoice,
                               public testing::WithParamInterface<EnvironmentCase> {};

TEST_P(LibraryFromEnvironment, PicksTheLibrary) {
    SetAdapterLibraryChoice(AdapterLibraryChoice::FromEnvironment);
    if (GetParam().value != nullptr) {
        setenv("PVTOOL_ADAPTER_LIBRARY", GetParam().value, 1);
    }
    TakeAdapterSearchAdvice();
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), GetParam().opens ? 1 : 0);
    const std::string failure = GetParam().vendorTried ? LoadFailure(vendor_) : "";
    EXPECT_EQ(TakeErrorText(), GetParam().opens ? "" : failure + GetParam().text);
    const std::string advice = TakeAdapterSearchAdvice();
    if (*GetParam().advice == '\0') {
        EXPECT_EQ(advice, "");
    } else {
        EXPECT_EQ(advice.rfind(GetParam().advice, 0), 0u) << advice;
    }
    unsetenv("PVTOOL_ADAPTER_LIBRARY");
}

INSTANTIATE_TEST_SUITE_P(
    Values, LibraryFromEnvironment,
    testing::Values(
        EnvironmentCase{nullptr, true, "", true, ""}, EnvironmentCase{"", true, "", true, ""},
        // the vendor library alone: libftdi1 is not tried
        EnvironmentCase{"ftd2xx", false, "ERROR: No USB to SPI/I2C device(s) found\n", true,
                        "Adapter library not loaded: "},
        EnvironmentCase{"libftdi1", true, "", true, ""},
        // an unknown value loads nothing, and the advice names the two the program takes
        EnvironmentCase{"d2xx", false, "ERROR: No USB to SPI/I2C device(s) found\n", false,
                        "PVTOOL_ADAPTER_LIBRARY is \"d2xx\", which is neither ftd2xx nor "
                        "libftdi1: set it to one of them, or unset it to try both. No adapter "
                        "library was tried.\n"}));

}  // namespace
}  // namespace linktest

// The adapter object and the library binding against the simulated bench: the set-up and
// clock streams byte for byte, the adapter search and every failure with the text it leaves.

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "link/my_ft_i2c.h"
#include "link/my_ft_spi.h"
#include "tests/link/link_bench.h"

namespace linktest {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// LoadLibraryEx's code for a file that is not there (ERROR_MOD_NOT_FOUND).
constexpr int kNotThereCode = 126;
int ProcessId() {
    return _getpid();
}
bool StillLoaded(const char* path) {
    return GetModuleHandleA(path) != nullptr;
}
#else
// dlopen gives no error code: -1.
constexpr int kNotThereCode = -1;
int ProcessId() {
    return static_cast<int>(getpid());
}
bool StillLoaded(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}
#endif

// --- set-up and clock streams -----------------------------------------------------------------

struct SetupCase {
    const char* name;
    const char* bench;
    std::string setup;  // the first write after open
    std::string clock;  // SetClock(6000) that follows it
};

class AdapterSetup : public LinkBench, public testing::WithParamInterface<SetupCase> {};

TEST_P(AdapterSetup, StreamsAfterOpen) {
    Configure(GetParam().bench);
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1) << TakeErrorText();
    EXPECT_EQ(WrittenStreams(), (std::vector<std::string>{GetParam().setup, GetParam().clock}));
    EXPECT_EQ(adapter.ClockKHz(), 6000);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, AdapterSetup,
    testing::Values(
        // FT2232H: the clock set-up of a high-speed chip follows, base 30 MHz.
        SetupCase{"HighSpeed2232H", nullptr,
                  Hex({0x80, 0x00, 0x0B, 0x82, 0x00, 0x00, 0x80, 0x08, 0x0B, 0x8A, 0x97, 0x8D}),
                  Hex({0x86, 0x04, 0x00})},
        // FT4232H is high-speed too.
        SetupCase{"HighSpeed4232H", kBenchType7,
                  Hex({0x80, 0x00, 0x0B, 0x82, 0x00, 0x00, 0x80, 0x08, 0x0B, 0x8A, 0x97, 0x8D}),
                  Hex({0x86, 0x04, 0x00})},
        // FT232H-type (type 8): neither the three set-up commands nor the 30 MHz base.
        SetupCase{"Ft232hType", kBenchType8,
                  Hex({0x80, 0x00, 0x0B, 0x82, 0x00, 0x00, 0x80, 0x08, 0x0B}),
                  Hex({0x86, 0x00, 0x00})},
        // The writer adapter (type 5) idles its control line ADBUS7 high.
        SetupCase{"Writer", kBenchWriter,
                  Hex({0x80, 0x80, 0x8B, 0x82, 0x00, 0x00, 0x80, 0x88, 0x8B}),
                  Hex({0x86, 0x00, 0x00})}),
    [](const testing::TestParamInfo<SetupCase>& info) { return info.param.name; });

struct ClockCase {
    int kHz;
    uint8_t highSpeedDivisor[2];
    uint8_t otherDivisor[2];
};

class AdapterClock : public LinkBench, public testing::WithParamInterface<ClockCase> {};

TEST_P(AdapterClock, DivisorOnBothBases) {
    const ClockCase& c = GetParam();
    for (const bool highSpeed : {true, false}) {
        Configure(highSpeed ? nullptr : kBenchType8);
        CMyFtSpi adapter;
        ASSERT_EQ(adapter.Open(), 1) << TakeErrorText();
        pvsim_clear_records();
        ASSERT_EQ(adapter.SetClock(c.kHz), 1);
        const uint8_t* d = highSpeed ? c.highSpeedDivisor : c.otherDivisor;
        EXPECT_EQ(WrittenStreams(), std::vector<std::string>{Hex({0x86, d[0], d[1]})})
            << (highSpeed ? "high-speed" : "other");
        EXPECT_EQ(adapter.ClockKHz(), c.kHz);
    }
}

INSTANTIATE_TEST_SUITE_P(Clocks, AdapterClock,
                         testing::Values(ClockCase{6000, {4, 0}, {0, 0}},
                                         // 149 and 29
                                         ClockCase{200, {0x95, 0x00}, {0x1D, 0x00}},
                                         // 1499 and 299: the divisor's high byte in use
                                         ClockCase{20, {0xDB, 0x05}, {0x2B, 0x01}}));

TEST_F(LinkBench, ClockOfNoFrequencyIsRefusedUnsent) {
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1);
    pvsim_clear_records();
    EXPECT_EQ(adapter.SetClock(0), 0);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 0);
    EXPECT_EQ(adapter.ClockKHz(), 6000);
    EXPECT_EQ(TakeErrorText(), "SetClock(0) failed: no such clock\n");
}

// The stream's last bytes: what a test of an open needs after the bus clear the open begins with.
std::string Tail(const std::string& stream, size_t bytes) {
    return stream.size() < 2 * bytes ? stream : stream.substr(stream.size() - 2 * bytes);
}

TEST_F(LinkBench, OpenI2cReleasesBothLines) {
    CMyFtI2c adapter;
    ASSERT_EQ(adapter.OpenI2c(), 1) << TakeErrorText();
    const std::vector<std::string> streams = WrittenStreams();
    ASSERT_EQ(streams.size(), 4u);
    EXPECT_EQ(streams[2], Hex({0x86, 0x95, 0x00}));  // 200 kHz
    // after the bus clear
    EXPECT_EQ(Tail(streams[3], 9), Hex({0x80, 0x09, 0x0B, 0x80, 0x0B, 0x0B, 0x80, 0x0B, 0x08}));
    // Released: SCL and SDA are inputs, chip select still driven high.
    EXPECT_EQ(pvsim_low_pins(0), 0x0B | (0x08 << 8));
    ExpectNoViolation();
}

TEST_F(LinkBench, WriterLineFollowsTheConnection) {
    Configure(kBenchWriter);
    CMyFtI2c adapter;
    ASSERT_EQ(adapter.OpenI2c(), 1) << TakeErrorText();
    EXPECT_EQ(Tail(WrittenStreams().back(), 9),
              Hex({0x80, 0x89, 0x8B, 0x80, 0x8B, 0x8B, 0x80, 0x8B, 0x88}));
    pvsim_clear_records();
    adapter.WriterLineLow();
    EXPECT_EQ(g_sleepsMs, std::vector<int>{20});
    adapter.WriterLineHigh();
    EXPECT_EQ(WrittenStreams(),
              (std::vector<std::string>{Hex({0x80, 0x0B, 0x88}), Hex({0x80, 0x8B, 0x88})}));
    EXPECT_EQ(g_sleepsMs.size(), 1u) << "only the low edge waits";
}

TEST_F(LinkBench, WriterLineIsLeftAloneOnOtherAdapters) {
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1);
    pvsim_clear_records();
    adapter.WriterLineLow();
    adapter.WriterLineHigh();
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), 0);
    EXPECT_TRUE(g_sleepsMs.empty());
}

// --- adapter search ---------------------------------------------------------------------------

TEST_F(LinkBench, SecondChannelIsClosedAndSkipped) {
    Configure(kBenchChannelBFirst);
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1) << TakeErrorText();
    const std::vector<std::string> lines = TraceLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "open 0 FT2232H MiniModule B");
    EXPECT_EQ(lines[1], "close");
    EXPECT_EQ(lines[2], "open 1 FT2232H MiniModule A");
}

TEST_F(LinkBench, LowerIndexOfTwoAcceptedIsUsed) {
    Configure(kBenchTwoAccepted);
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1) << TakeErrorText();
    int opens = 0;
    for (const std::string& line : TraceLines()) {
        if (line.rfind("open ", 0) == 0) {
            ++opens;
            EXPECT_EQ(line, "open 0 Tessel Debug Kit A");
        }
        EXPECT_NE(line, "close");
    }
    EXPECT_EQ(opens, 1);
}

// --- failures of the adapter, each with the text it leaves --------------------------------------

TEST_F(LinkBench, NoLibrary) {
    const std::string missing =
        (fs::temp_directory_path() / "pv-no-such-dir" / kBackend.libraryFile).string();
    UseSimulatedLibrary(missing.c_str());
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(TakeErrorText(), "LoadLibrary(\"" + missing + "\") failed(" +
                                   std::to_string(kNotThereCode) +
                                   ")\nERROR: No USB to SPI/I2C device(s) found\n");
    EXPECT_EQ(Ftd2xx().library, nullptr);
}

TEST_F(LinkBench, LibraryLackingAnEntryPointIsUnloaded) {
    UseSimulatedLibrary(kBackend.lackingPath);
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    // No message of its own: only the search's.
    EXPECT_EQ(TakeErrorText(), "ERROR: No USB to SPI/I2C device(s) found\n");
    EXPECT_EQ(Ftd2xx().library, nullptr);
    EXPECT_FALSE(StillLoaded(kBackend.lackingPath));
}

TEST_F(LinkBench, FailedBindingIsTriedAgainByTheNextSearch) {
    // A path of its own each run: the loader remembers a name it once loaded from, file or not.
    static int run = 0;
    const fs::path dir =
        fs::temp_directory_path() /
        ("pv-link-bind-" + std::to_string(ProcessId()) + "-" + std::to_string(++run));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / kBackend.libraryFile).string();
    UseSimulatedLibrary(path.c_str());
    {
        CMyFtSpi adapter;
        EXPECT_EQ(adapter.Open(), 0);
    }
    EXPECT_NE(TakeErrorText().find("failed("), std::string::npos);
#if defined(_WIN32)
    // The library turns up (a copy of the simulator: a bench of its own, as good as any).
    fs::copy_file(kBackend.libraryPath, path);
#else
    // The library turns up (a link to the simulator this test already has loaded).
    fs::create_symlink(kBackend.libraryPath, path);
#endif
    {
        CMyFtSpi adapter;
        EXPECT_EQ(adapter.Open(), 1) << TakeErrorText();
        EXPECT_NE(Ftd2xx().library, nullptr);
    }
    UseSimulatedLibrary();
    fs::remove_all(dir);
}

TEST_F(LinkBench, AlreadyOpened) {
    CMyFtSpi adapter;
    ASSERT_EQ(adapter.Open(), 1);
    pvsim_clear_records();
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(adapter.IsOpen(), 1) << "instance unchanged";
    EXPECT_TRUE(TraceLines().empty());
    EXPECT_EQ(TakeErrorText(), "ERROR: CMyFtSpi was already opened.\n");
}

const char* const kNoDevice = "ERROR: No USB to SPI/I2C device(s) found\n";
const char* const kNotOurs =
    "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n";

class AdapterSearchFails : public LinkBench, public testing::WithParamInterface<BenchFault> {};

TEST_P(AdapterSearchFails, NothingToUse) {
    Arrange(GetParam());
    TakeAdapterSearchAdvice();
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(adapter.IsOpen(), 0);
    EXPECT_EQ(TakeErrorText(), GetParam().text);
    // Every device opened and none to use: not there, rather than held by another program.
    const std::string name = GetParam().name;
    const std::string advice = TakeAdapterSearchAdvice();
    if (name == "Unaccepted" || name == "OnlyChannelB") {
        // Through libftdi1 the module's other channel is listed too, and cannot be opened:
        // held by another program, for all the search can tell.
        EXPECT_EQ(advice, kBackend.libftdi1 ? "" : "No adapter found: is it plugged in?\n");
    } else if (GetParam().text == std::string(kNotOurs)) {
        EXPECT_EQ(advice, "") << "another program may hold it";
    }
    // Whatever was opened to look at it was closed again.
    int opens = 0;
    int closes = 0;
    for (const std::string& line : TraceLines()) {
        opens += line.rfind("open ", 0) == 0;
        closes += line == "close";
    }
    EXPECT_EQ(opens, closes);
}

INSTANTIATE_TEST_SUITE_P(Searches, AdapterSearchFails,
                         testing::Values(
                             // nothing attached
                             BenchFault{"NoDevice", kBenchEmpty, nullptr, 0, kNoDevice},
                             // the library cannot list the devices
                             BenchFault{"ListDevicesRefused", nullptr, "list_status", 4, kNoDevice},
                             // FT_Open refuses every device (another program has them)
                             BenchFault{"OpenRefused", nullptr, "open_status", 3, kNotOurs},
                             // every accepted adapter opened by another program
                             BenchFault{"AllBusy", kBenchAllBusy, nullptr, 0, kNotOurs},
                             // only ordinary FTDI parts attached
                             BenchFault{"Unaccepted", kBenchUnaccepted, nullptr, 0, kNotOurs},
                             // only the second channel of an accepted module
                             BenchFault{"OnlyChannelB", kBenchOnlyChannelB, nullptr, 0, kNotOurs}),
                         BenchFaultName);

TEST_F(LinkBench, AdapterInUseIsSkipped) {
    CMyFtSpi first;
    ASSERT_EQ(first.Open(), 1);
    pvsim_clear_records();
    CMyFtSpi second;
    EXPECT_EQ(second.Open(), 0);
    EXPECT_EQ(TakeErrorText(), kNotOurs);
    // Channel A is taken; channel B is looked at and put back.
    EXPECT_EQ(TraceLines(), (std::vector<std::string>{"open 1 FT2232H MiniModule B", "close"}));
}

struct SetupFailCase {
    const char* name;
    const char* fault;
    long value;
    const char* text;
    long writes;  // FT_Write calls: the set-up stream's, if it got that far
};

class AdapterSetupFails : public LinkBench, public testing::WithParamInterface<SetupFailCase> {};

TEST_P(AdapterSetupFails, LeavesHandleForCaller) {
    ASSERT_EQ(pvsim_set_fault(GetParam().fault, GetParam().value), 1);
    ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);  // a short write cut inside its packet
    CMyFtSpi adapter;
    EXPECT_EQ(adapter.Open(), 0);
    EXPECT_EQ(TakeErrorText(), FaceText(GetParam().text));
    EXPECT_EQ(adapter.IsOpen(), 1);
    EXPECT_EQ(pvsim_calls(kBackend.writeCall), GetParam().writes)
        << "sent to a half set-up adapter";
    pvsim_clear_records();
    adapter.Close();
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"close"});
}

const char* const kBitModeFailed = "ERROR: FT_SetBitMode() failed.\n";

INSTANTIATE_TEST_SUITE_P(
    Refusals, AdapterSetupFails,
    testing::Values(SetupFailCase{"LatencyRefused", "latency_status", 4, kBitModeFailed, 0},
                    // the reset to bit mode 0
                    SetupFailCase{"ResetRefused", "bitmode_fail", 1, kBitModeFailed, 0},
                    // the switch to MPSSE
                    SetupFailCase{"MpsseRefused", "bitmode_fail", 2, kBitModeFailed, 0},
                    // the set-up stream taken short: the status is fine, five bytes went
                    SetupFailCase{"ShortWrite", "write_limit", 5,
                                  "FT_Write() failed -- (0), bytes-written 5\n", 1},
                    SetupFailCase{"FailingWrite", "write_status", 4,
                                  "FT_Write() failed -- (4), bytes-written 0\n", 1}),
    [](const testing::TestParamInfo<SetupFailCase>& info) { return info.param.name; });

// A channel whose chip has no serial number: its string cannot be read, which must not cost
// the channel (libftdi1 closes the USB handle of the context it reads the strings with).
TEST_F(LinkBench, ChannelWithoutASerialNumberOpensAndWorks) {
    Configure("[Adapter0]\ndescription = FT2232H MiniModule A\n[Chip0]\naddress = 0x2C\n");
    {
        Connection conn(0x2C);
        ASSERT_TRUE(conn) << TakeErrorText();
        const uint8_t written[3] = {0x5A, 0x11, 0x22};
        ASSERT_EQ(conn.Write(0x0100, written, 3), 1) << TakeErrorText();
        uint8_t behind[3] = {};
        ASSERT_EQ(pvsim_chip_read(0x2C, 0x0100, behind, 3), 1);
        EXPECT_EQ(std::vector<uint8_t>(behind, behind + 3),
                  std::vector<uint8_t>(written, written + 3));
        uint8_t read[3] = {};
        ASSERT_EQ(conn.Read(0x0100, read, 3), 1) << TakeErrorText();
        EXPECT_EQ(std::vector<uint8_t>(read, read + 3), std::vector<uint8_t>(written, written + 3));
    }
    EXPECT_EQ(TakeErrorText(), "");
    EXPECT_EQ(pvsim_calls(kBackend.closeCall), 1) << "the channel is released";
    // Free again for the next program.
    Connection again(0x2C);
    EXPECT_TRUE(again) << TakeErrorText();
}

TEST_F(LinkBench, ReadExactOfNothingTouchesNoAdapter) {
    CMyFtSpi adapter;  // not even open
    uint8_t byte = 0x5A;
    EXPECT_EQ(adapter.ReadExact(&byte, 0), 1);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_TRUE(TraceLines().empty());
}

TEST_F(LinkBench, WriteOnClosedAdapterFailsWithoutTheLibrary) {
    CMyFtSpi adapter;
    const uint8_t command[] = {0x87};
    EXPECT_EQ(adapter.Write(command, 1), 0);
    EXPECT_EQ(TakeErrorText(), "FT_Write() failed -- (1), bytes-written 0\n");
}

}  // namespace
}  // namespace linktest

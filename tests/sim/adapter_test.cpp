#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/sim/sim_adapter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class AdapterTest : public SimBenchTest {
protected:
    static DWORD count() {
        DWORD n = 99;
        EXPECT_EQ(FT_OK, FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY));
        return n;
    }
    static std::string description(FT_HANDLE h, FT_DEVICE* type = nullptr) {
        char serial[16] = {}, text[64] = {};
        FT_DEVICE t = 0;
        DWORD id = 0;
        EXPECT_EQ(FT_OK, FT_GetDeviceInfo(h, &t, &id, serial, text, nullptr));
        if (type) {
            *type = t;
        }
        return text;
    }
};

TEST_F(AdapterTest, OpenRules) {
    ASSERT_EQ(1, pvsim_configure("[Adapter0]\ndescription = Tessel Debug Kit A\n"
                                 "[Adapter1]\ndescription = FT2232H MiniModule A\nbusy = 1\n"));
    FT_HANDLE h = nullptr, again = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &h));
    // already open, opened by another program, past the list
    EXPECT_EQ(static_cast<FT_STATUS>(FT_DEVICE_NOT_OPENED), FT_Open(0, &again));
    EXPECT_EQ(static_cast<FT_STATUS>(FT_DEVICE_NOT_OPENED), FT_Open(1, &again));
    EXPECT_EQ(static_cast<FT_STATUS>(FT_DEVICE_NOT_FOUND), FT_Open(2, &again));
    EXPECT_EQ(FT_OK, FT_Close(h));
    // a closed handle is dead; the device can be opened again
    EXPECT_EQ(static_cast<FT_STATUS>(FT_INVALID_HANDLE), FT_Close(h));
    EXPECT_EQ(FT_OK, FT_Open(0, &h));
    EXPECT_EQ(FT_OK, FT_Close(h));
}

struct Listed {
    const char* description;
    FT_DEVICE type;
    const char* serial;
};

struct BenchCase {
    const char* name;
    const char* config;  // nullptr: the default bench
    std::vector<Listed> devices;
    int chip;            // a chip on the bench
    std::uint8_t id[2];  // its chip ID, high byte first
};

class BenchListTest : public AdapterTest, public ::testing::WithParamInterface<BenchCase> {};

TEST_P(BenchListTest, DevicesInOrderWithTheirInfo) {
    const BenchCase& c = GetParam();
    if (c.config) {
        ASSERT_EQ(1, pvsim_configure(c.config));
    }
    ASSERT_EQ(c.devices.size(), count());
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
        SCOPED_TRACE(i);
        FT_HANDLE h = nullptr;
        ASSERT_EQ(FT_OK, FT_Open(static_cast<int>(i), &h));
        FT_DEVICE type = 0;
        EXPECT_EQ(c.devices[i].description, description(h, &type));
        EXPECT_EQ(c.devices[i].type, type);
        char serial[16];
        std::memset(serial, 'x', sizeof serial);
        FT_GetDeviceInfo(h, nullptr, nullptr, serial, nullptr, nullptr);
        EXPECT_EQ(std::string(c.devices[i].serial), std::string(serial));
        EXPECT_EQ(FT_OK, FT_Close(h));
    }
    std::uint8_t id[2] = {};
    ASSERT_EQ(1, pvsim_chip_read(c.chip, 0xFD, id, 2));
    EXPECT_EQ(c.id[0], id[0]);
    EXPECT_EQ(c.id[1], id[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Benches, BenchListTest,
    ::testing::Values(
        // one FT2232H module as its two channels
        BenchCase{"Default",
                  nullptr,
                  {{"FT2232H MiniModule A", FT_DEVICE_2232H, "PV01A1B2A"},
                   {"FT2232H MiniModule B", FT_DEVICE_2232H, "PV01A1B2B"}},
                  0x2E,
                  {0x91, 0x46}},
        // sections in number order whatever their order in the text; a serial number is cut
        // to the guide's 16 bytes
        BenchCase{"Configured",
                  "[Adapter1]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n"
                  "[Adapter0]\ndescription = Tessel Debug Kit A\ntype = 7\n"
                  "serial = ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
                  "[Chip0]\nadapter = 1\naddress = 0x50\nmodel = 9350\n",
                  {{"Tessel Debug Kit A", FT_DEVICE_4232H, "ABCDEFGHIJKLMNO"},
                   {"USB -> SPI Tessel Writer A", FT_DEVICE_232H, ""}},
                  0x50,
                  {0x93, 0x50}}),
    [](const ::testing::TestParamInfo<BenchCase>& info) { return info.param.name; });

TEST_F(AdapterTest, EmptyConfigurationIsABenchWithoutDevices) {
    ASSERT_EQ(1, pvsim_configure(""));
    EXPECT_EQ(0u, count());
    FT_HANDLE h = nullptr;
    EXPECT_EQ(static_cast<FT_STATUS>(FT_DEVICE_NOT_FOUND), FT_Open(0, &h));
    pvsim_reset();  // back to the default bench
    EXPECT_EQ(2u, count());
}

// Texts pvsim_configure refuses; the bench stays as it was.
const char* const BadConfigs[] = {
    "[Adapter0]\ndescripton = x\n",                                    // misspelt key
    "[Adapterx]\ndescription = x\n",                                   // section without a number
    "[Bench]\n",                                                       // unknown section
    "description = x\n",                                               // key outside a section
    "[Adapter0]\ntype = six\n",                                        // not a number
    "[Adapter0]\n[Chip0]\naddress = 0x2D\n",                           // odd slave address byte
    "[Adapter0]\n[Chip0]\nadapter = 1\naddress = 0x2C\n",              // missing adapter
    "[Adapter0]\n[Chip0]\n",                                           // chip without address
    "[Adapter0]\n[Chip0]\naddress = 0x2C\n[Chip1]\naddress = 0x2C\n",  // one address twice
    "[Faults]\nno_such_fault = 1\n",                                   // unknown fault
    "[Adapter0]\n[Faults]\n0x2C.nack_after = 1\n",                     // fault for no chip
    "[Adapter0]\n[Chip0]\naddress = 0x2C\nmodel = PV91G2\n",           // not a chip ID
    "[Adapter0]\nusb_latency_us = -1\n",                               // a latency below 0
    "[Adapter0]\npin_command_ns = 49\n",  // shorter than the command's three engine cycles
    "[Libftdi1]\nversion = 1\n",          // not major.minor
    "[Libftdi1]\nrelease = 1.5\n",        // no such key
};

TEST_F(AdapterTest, UnusableConfigurationIsRefused) {
    for (const char* text : BadConfigs) {
        EXPECT_EQ(0, pvsim_configure(text)) << text;
        EXPECT_EQ(2u, count()) << text;
    }
}

TEST_F(AdapterTest, ConfigFileFromTheEnvironment) {
    const std::string path = ::testing::TempDir() + "pvsim_config_test.ini";
    std::ofstream(path) << "; a writer adapter only\n[Adapter0]\n"
                           "Description = USB -> SPI Tessel Writer A\n[FAULTS]\nreply_chunk = 3\n";
    setenv("PVSIM_CONFIG", path.c_str(), 1);
    pvsim_reset();
    unsetenv("PVSIM_CONFIG");
    EXPECT_EQ(1u, count());
    ASSERT_TRUE(adapter.open());
    EXPECT_EQ(3u, adapter.send({0x81, 0x81, 0x81, 0x81, 0x81}).size());  // the fault applies
    std::remove(path.c_str());
}

TEST_F(AdapterTest, TraceGoesToTheFileAndToMemory) {
    const std::string path = ::testing::TempDir() + "pvsim_trace_test.txt";
    std::remove(path.c_str());
    setenv("PVSIM_TRACE", path.c_str(), 1);
    pvsim_reset();
    unsetenv("PVSIM_TRACE");
    ASSERT_TRUE(adapter.open());
    adapter.send({0x84, 0x31, 0x01, 0x00, 0xA5, 0x0F, 0x85});
    adapter.close();
    const char* expected =
        "open 0 FT2232H MiniModule A\n"
        "w 8431010"
        "0a50f85\n"
        "r a50f\n"
        "close\n";
    EXPECT_STREQ(expected, pvsim_trace_text());
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(expected, text.str());
    pvsim_reset();  // stops appending
    std::remove(path.c_str());
}

// The trace in memory holds the same lines whether a trace file is written or not and however
// often it is read, also past its cap, where the older half goes.
TEST_F(AdapterTest, TraceInMemoryIsTheSameWithOrWithoutAFile) {
    const std::string path = ::testing::TempDir() + "pvsim_trace_cap_test.txt";
    auto run = [&](bool file, bool readEachCall) {
        std::remove(path.c_str());
        if (file) {
            setenv("PVSIM_TRACE", path.c_str(), 1);
        }
        pvsim_reset();
        unsetenv("PVSIM_TRACE");
        std::string seen;
        // Read at once, the text ends with the last call's line.
        auto look = [&](const std::string& lastLineStart, std::size_t lastLineSize) {
            if (readEachCall) {
                seen = pvsim_trace_text();
                const std::size_t begin = seen.rfind('\n', seen.size() - 2) + 1;
                EXPECT_EQ(lastLineStart, seen.substr(begin, lastLineStart.size()));
                EXPECT_EQ(lastLineSize, seen.size() - begin - 1);
            }
        };
        EXPECT_TRUE(adapter.open());
        look("open 0 ", 27);
        adapter.send({0x81});  // the pins, one reply
        look("r ", 4);
        // Outside MPSSE mode the bytes are taken and not executed: 44 lines of 128 KiB of text
        // carry the trace past its 4 MiB.
        EXPECT_EQ(FT_OK, FT_SetBitMode(adapter.handle, 0, 0));
        for (int i = 0; i < 44; ++i) {
            const std::size_t n = 64 * 1024 - static_cast<std::size_t>(i);
            adapter.send(Bytes(n, static_cast<std::uint8_t>(i)));
            look("w ", 2 + 2 * n);
        }
        adapter.close();
        look("close", 5);
        std::string text = pvsim_trace_text();
        EXPECT_TRUE(!readEachCall || text == seen);
        if (file) {
            std::ifstream in(path);
            std::stringstream all;
            all << in.rdbuf();
            const std::string whole = all.str();
            EXPECT_GT(whole.size(), text.size());
            EXPECT_EQ(0, whole.compare(whole.size() - text.size(), text.size(), text))
                << "the memory keeps the file's last lines";
            pvsim_reset();
            std::remove(path.c_str());
        }
        return text;
    };
    const std::string withFile = run(true, false);
    EXPECT_LE(withFile.size(), std::size_t{4} << 20);
    EXPECT_GT(withFile.size(), std::size_t{2} << 20);
    EXPECT_EQ(0u, withFile.find("w "));  // from a line's beginning
    EXPECT_EQ("close\n", withFile.substr(withFile.size() - 6));
    EXPECT_EQ(withFile, run(false, false));
    EXPECT_EQ(withFile, run(false, true));
}

TEST_F(AdapterTest, CountersFollowTheCalls) {
    ASSERT_TRUE(adapter.open());
    pvsim_clear_records();
    adapter.send({0x81, 0x81});
    EXPECT_EQ(1, pvsim_calls("FT_Write"));
    EXPECT_EQ(1, pvsim_calls("FT_GetQueueStatus"));
    EXPECT_EQ(1, pvsim_calls("FT_Read"));
    EXPECT_EQ(0, pvsim_calls("FT_Open"));
    EXPECT_EQ(2, pvsim_bytes_written());
    EXPECT_EQ(2, pvsim_bytes_read());
}

TEST_F(AdapterTest, WriterLineShowsInTheLowPins) {
    ASSERT_TRUE(adapter.open());
    adapter.send({0x80, 0x88, 0x8B});
    EXPECT_EQ(0x8B88, pvsim_low_pins(0));
    adapter.send({0x80, 0x08, 0x8B});
    EXPECT_EQ(0x8B08, pvsim_low_pins(0));
    EXPECT_EQ(-1, pvsim_low_pins(2));
}

TEST(AdapterLibrary, SecondBuildLacksOnlySetDataCharacteristics) {
    void* lib = dlopen(PVSIM_NOSDC_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    EXPECT_EQ(nullptr, dlsym(lib, "FT_SetDataCharacteristics"));
    for (const char* name : {"FT_Open", "FT_ListDevices", "FT_SetLatencyTimer", "FT_SetBitMode",
                             "FT_Close", "FT_Read", "FT_Write", "FT_GetQueueStatus",
                             "FT_GetDeviceInfo", "FT_SetEventNotification", "FT_SetBaudRate"}) {
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    }
    dlclose(lib);
}

// A full-speed FT2232D's packets are 64 bytes: a short write stops at a multiple of those.
TEST_F(AdapterTest, ShortWriteOfAnFt2232dStopsAtItsPacket) {
    ASSERT_EQ(1, pvsim_configure("[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 4\n"));
    ASSERT_TRUE(adapter.open());
    ASSERT_EQ(1, pvsim_set_fault("write_limit", 150));
    std::vector<std::uint8_t> cmd(200, 0x81);
    DWORD written = 0;
    ASSERT_EQ(FT_OK, FT_Write(adapter.handle, cmd.data(), 200, &written));
    EXPECT_EQ(128u, written);
    EXPECT_EQ(128u, adapter.drain().size());
}

// Adapter faults: each set alone on the default bench, device 0 open in MPSSE mode.
struct FaultCase {
    const char* name;
    long value;
    std::function<void(SimAdapter&)> check;
};

class AdapterFaultTest : public SimBenchTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AdapterFaultTest, HasItsEffect) {
    openBench();
    ASSERT_EQ(1, pvsim_set_fault(GetParam().name, GetParam().value));
    GetParam().check(adapter);
}

void expectStatus(FT_STATUS expected, FT_STATUS got) {
    EXPECT_EQ(expected, got);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AdapterFaultTest,
    ::testing::Values(
        FaultCase{"list_status", 4,
                  [](SimAdapter&) {
                      DWORD n = 77;
                      expectStatus(4, FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY));
                      EXPECT_EQ(77u, n);
                  }},
        FaultCase{"no_device", 1,
                  [](SimAdapter&) {
                      DWORD n = 77;
                      expectStatus(FT_OK, FT_ListDevices(&n, nullptr, FT_LIST_NUMBER_ONLY));
                      EXPECT_EQ(0u, n);
                      FT_HANDLE h;
                      expectStatus(FT_DEVICE_NOT_FOUND, FT_Open(1, &h));
                  }},
        FaultCase{"open_status", 3,
                  [](SimAdapter&) {
                      FT_HANDLE h;
                      expectStatus(3, FT_Open(1, &h));
                  }},
        FaultCase{"latency_status", 4,
                  [](SimAdapter& a) { expectStatus(4, FT_SetLatencyTimer(a.handle, 16)); }},
        // counted from the open: the reset is call 1, MPSSE call 2
        FaultCase{"bitmode_fail", 2,
                  [](SimAdapter& a) {
                      a.close();
                      ASSERT_EQ(FT_OK, FT_Open(0, &a.handle));
                      expectStatus(FT_OK, FT_SetBitMode(a.handle, 0, 0));
                      expectStatus(FT_IO_ERROR, FT_SetBitMode(a.handle, 0, 2));
                  }},
        FaultCase{"write_status", 4,
                  [](SimAdapter& a) {
                      std::uint8_t cmd[] = {0x81};
                      DWORD written = 9;
                      expectStatus(4, FT_Write(a.handle, cmd, 1, &written));
                      EXPECT_EQ(0u, written);
                      EXPECT_TRUE(a.drain().empty());
                  }},
        // a bulk transfer stops where a packet ends: 600 bytes allowed, one packet of 512
        // taken and run (one pin read each); the stress setting cuts at the very byte
        FaultCase{"write_limit", 600,
                  [](SimAdapter& a) {
                      std::vector<std::uint8_t> cmd(1100, 0x81);
                      DWORD written = 0;
                      expectStatus(FT_OK, FT_Write(a.handle, cmd.data(), 1100, &written));
                      EXPECT_EQ(512u, written);
                      EXPECT_EQ(512u, a.drain().size());
                      ASSERT_EQ(1, pvsim_set_fault("write_cut_any", 1));
                      expectStatus(FT_OK, FT_Write(a.handle, cmd.data(), 1100, &written));
                      EXPECT_EQ(600u, written);
                      EXPECT_EQ(600u, a.drain().size());
                      // less than a packet allowed: nothing goes, unless the stress setting
                      // cuts inside it
                      ASSERT_EQ(1, pvsim_set_fault("write_limit", 2));
                      ASSERT_EQ(1, pvsim_set_fault("write_cut_any", 0));
                      expectStatus(FT_OK, FT_Write(a.handle, cmd.data(), 3, &written));
                      EXPECT_EQ(0u, written);
                      EXPECT_TRUE(a.drain().empty());
                      ASSERT_EQ(1, pvsim_set_fault("write_cut_any", 1));
                      expectStatus(FT_OK, FT_Write(a.handle, cmd.data(), 3, &written));
                      EXPECT_EQ(2u, written);
                      EXPECT_EQ(2u, a.drain().size());
                  }},
        FaultCase{"no_reply", 1,
                  [](SimAdapter& a) {
                      EXPECT_TRUE(a.send({0x81, 0x81}).empty());
                      std::uint8_t buf[4];
                      DWORD got = 9;
                      expectStatus(FT_OK, FT_Read(a.handle, buf, 4, &got));
                      EXPECT_EQ(0u, got);
                  }},
        FaultCase{"reply_chunk", 2,
                  [](SimAdapter& a) {
                      EXPECT_EQ(2u, a.send({0x81, 0x81, 0x81, 0x81, 0x81}).size());
                      EXPECT_EQ(2u, a.drain().size());
                      EXPECT_EQ(1u, a.drain().size());
                  }},
        // the replies of the next write come only with the write after it, ahead of its own;
        // the one after that is healthy again
        FaultCase{"late_reply", 1,
                  [](SimAdapter& a) {
                      EXPECT_TRUE(a.send({0x84, 0x31, 0x00, 0x00, 0xA5, 0x85}).empty());
                      EXPECT_TRUE(a.drain().empty());
                      EXPECT_EQ((Bytes{0xA5, 0x3C}), a.send({0x84, 0x31, 0x00, 0x00, 0x3C, 0x85}));
                      EXPECT_EQ((Bytes{0x5A}), a.send({0x84, 0x31, 0x00, 0x00, 0x5A, 0x85}));
                  }},
        // the second write's replies come one place late behind a byte of no command; once
        FaultCase{"stray_reply", 2,
                  [](SimAdapter& a) {
                      EXPECT_EQ((Bytes{0xA5}), a.send({0x84, 0x31, 0x00, 0x00, 0xA5, 0x85}));
                      EXPECT_EQ((Bytes{0xFF, 0x3C}), a.send({0x84, 0x31, 0x00, 0x00, 0x3C, 0x85}));
                      EXPECT_EQ((Bytes{0x5A}), a.send({0x84, 0x31, 0x00, 0x00, 0x5A, 0x85}));
                  }},
        // behind the first write's replies
        FaultCase{"stray_reply_behind", 1,
                  [](SimAdapter& a) {
                      EXPECT_EQ((Bytes{0xA5, 0xFF}), a.send({0x84, 0x31, 0x00, 0x00, 0xA5, 0x85}));
                      EXPECT_EQ((Bytes{0x3C}), a.send({0x84, 0x31, 0x00, 0x00, 0x3C, 0x85}));
                  }},
        // the second write still works; then the device is gone
        FaultCase{"unplug_after", 2,
                  [](SimAdapter& a) {
                      std::uint8_t cmd[] = {0x81};
                      DWORD n = 0;
                      expectStatus(FT_OK, FT_Write(a.handle, cmd, 1, &n));
                      expectStatus(FT_OK, FT_Write(a.handle, cmd, 1, &n));
                      expectStatus(FT_IO_ERROR, FT_Write(a.handle, cmd, 1, &n));
                      expectStatus(FT_IO_ERROR, FT_GetQueueStatus(a.handle, &n));
                      DWORD listed = 0;
                      FT_ListDevices(&listed, nullptr, FT_LIST_NUMBER_ONLY);
                      EXPECT_EQ(1u, listed);
                      expectStatus(FT_OK, FT_Close(a.handle));
                      a.handle = nullptr;
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// An unplugged adapter that comes back: at once (pvsim_replug) or after replug_ms, at its old
// place in the list or after the other devices.
struct ReplugCase {
    const char* name;
    const char* faults;  // [Faults] lines besides unplug_after = 1
    int replugLast;      // -1: no pvsim_replug call, the time does it
    const char* firstListed;
    int indexBack;  // where MiniModule A is listed once back
};

class ReplugTest : public AdapterTest, public ::testing::WithParamInterface<ReplugCase> {};

TEST_P(ReplugTest, ComesBackAsANewDevice) {
    const ReplugCase& c = GetParam();
    const std::string config = std::string(
                                   "[Adapter0]\ndescription = FT2232H MiniModule A\n"
                                   "[Adapter1]\ndescription = FT2232H MiniModule B\n"
                                   "[Faults]\nunplug_after = 1\n") +
                               c.faults;
    ASSERT_EQ(1, pvsim_configure(config.c_str()));
    pvsim_freeze_time(1);
    FT_HANDLE old = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &old));
    std::uint8_t cmd[] = {0x81};
    DWORD n = 0;
    ASSERT_EQ(FT_OK, FT_Write(old, cmd, 1, &n));
    ASSERT_EQ(1u, count()) << "gone after the write";
    if (c.replugLast >= 0) {
        EXPECT_EQ(1, pvsim_replug(c.replugLast));
        EXPECT_EQ(0, pvsim_replug(c.replugLast)) << "nothing left to plug in";
    } else {
        pvsim_advance_ms(499);
        EXPECT_EQ(1u, count()) << "not yet";
        pvsim_advance_ms(1);
    }
    ASSERT_EQ(2u, count());
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &h));
    EXPECT_EQ(c.firstListed, description(h));
    EXPECT_EQ(FT_OK, FT_Close(h));
    // the handle from before the unplug stays dead; closing it frees it and nothing else
    expectStatus(FT_IO_ERROR, FT_Write(old, cmd, 1, &n));
    ASSERT_EQ(FT_OK, FT_Open(c.indexBack, &h));
    EXPECT_EQ("FT2232H MiniModule A", description(h));
    EXPECT_EQ(FT_OK, FT_Close(old));
    expectStatus(FT_INVALID_HANDLE, FT_Close(old));
    EXPECT_EQ(FT_OK, FT_Write(h, cmd, 1, &n)) << "the new handle works";
    EXPECT_EQ(2u, count()) << "unplug_after acts once";
    EXPECT_EQ(FT_OK, FT_Close(h));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplugTest,
    ::testing::Values(ReplugCase{"AtItsPlace", "", 0, "FT2232H MiniModule A", 0},
                      ReplugCase{"AtAnotherIndex", "", 1, "FT2232H MiniModule B", 1},
                      ReplugCase{"AfterItsTime", "replug_ms = 500\n", -1, "FT2232H MiniModule A",
                                 0},
                      ReplugCase{"AfterItsTimeLast", "replug_ms = 500\nreplug_last = 1\n", -1,
                                 "FT2232H MiniModule B", 1}),
    [](const ::testing::TestParamInfo<ReplugCase>& info) { return info.param.name; });

TEST_F(AdapterTest, UnknownFaultIsRefused) {
    EXPECT_EQ(0, pvsim_set_fault("gremlins", 1));
}

}  // namespace

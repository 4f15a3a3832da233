// The link through the machine's own libftdi1 on the simulated USB device, meeting what only
// the USB shows: a device that leaves at any call, a bulk transfer that times out, a string
// descriptor that cannot be read, an interface held by another program or by ftdi_sio.

#include <dlfcn.h>

#include <string>
#include <vector>

#include "link/my_ft_spi.h"
#include "tests/link/link_bench.h"

namespace linktest {
namespace {

constexpr int kReg = 0x0100;
constexpr int kCount = 4;
const std::string kReadFailed = "Failed to ReadRegs(0x0100) for 4 byte(s) length\n";
const char* const kNotOurs =
    "Not ORV USB-to-SPI/I2C adapter or it is being used by other program.\n";

std::vector<uint8_t> ChipBytes() {
    std::vector<uint8_t> bytes(kCount);
    EXPECT_EQ(pvsim_chip_read(kChip, kReg, bytes.data(), kCount), 1);
    return bytes;
}

class UsbBench : public LinkBench {
protected:
    void SetUp() override {
        LinkBench::SetUp();
        pvsim_freeze_time(1);
    }
    void TearDown() override {
        // libftdi1 gave back every handle it opened, on every path.
        EXPECT_EQ(pvsim_calls("usb_handle_open"), pvsim_calls("usb_handle_close"));
        LinkBench::TearDown();
    }

    // A read of kReg that must give the chip's bytes.
    static void ExpectHealthyRead(Connection& conn) {
        std::vector<uint8_t> got(kCount, 0xEE);
        EXPECT_EQ(conn.Read(kReg, got.data(), kCount), 1) << TakeErrorText();
        EXPECT_EQ(got, ChipBytes());
    }
};

// --- faults met while a connection is open ----------------------------------------------------

struct OpenFault {
    const char* name;
    const char* fault;
    long value;
    const char* text;  // what the read that meets it leaves, before its Failed text ("": none)
};

class WhileOpen : public UsbBench, public testing::WithParamInterface<OpenFault> {};

TEST_P(WhileOpen, TheReadFailsOrHoldsAndTheNextOneReturnsTheChipsBytes) {
    const OpenFault& c = GetParam();
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    ASSERT_EQ(pvsim_set_fault(c.fault, c.value), 1);
    std::vector<uint8_t> got(kCount, 0xEE);
    const int ok = conn.Read(kReg, got.data(), kCount);
    EXPECT_EQ(ok, *c.text ? 0 : 1);
    EXPECT_EQ(TakeErrorText(), *c.text ? c.text + kReadFailed : "");
    if (ok) {
        EXPECT_EQ(got, ChipBytes());
    }
    ExpectHealthyRead(conn);
    ExpectNoViolation();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WhileOpen,
    testing::Values(
        // the access's one bulk-out transfer times out: libftdi1 reports no byte written
        OpenFault{"WriteTimesOut", "bulk_timeout", 1,
                  "FT_Write() failed -- (4), bytes-written 0\n"},
        // its first bulk-in transfer times out: one failed look at the queue, then the replies
        OpenFault{"ReadTimesOut", "bulk_timeout", 2, ""},
        // a channel of another program's now: the open one is unaffected
        OpenFault{"InterfaceBusy", "interface_busy", 1, ""},
        OpenFault{"KernelDriverBound", "kernel_driver", 1, ""}),
    [](const testing::TestParamInfo<OpenFault>& info) { return info.param.name; });

// --- faults met while opening -----------------------------------------------------------------

struct OpeningFault {
    const char* name;
    const char* fault;
    long value;
    bool opens;
    const char* text;  // what the failed open leaves
};

class WhileOpening : public UsbBench, public testing::WithParamInterface<OpeningFault> {};

TEST_P(WhileOpening, TheAdapterOpensOrFailsWithThePartsText) {
    const OpeningFault& c = GetParam();
    ASSERT_EQ(pvsim_set_fault(c.fault, c.value), 1);
    {
        CMyFtSpi adapter;
        EXPECT_EQ(adapter.Open(), c.opens ? 1 : 0);
        EXPECT_EQ(TakeErrorText(), c.text);
    }
    if (c.opens) {
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        ExpectHealthyRead(conn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WhileOpening,
    testing::Values(
        // both channels are another program's
        OpeningFault{"InterfaceBusy", "interface_busy", 1, false, kNotOurs},
        // ftdi_sio holds the channels: libftdi1 has libusb detach it for the time it is open
        OpeningFault{"KernelDriverBound", "kernel_driver", 1, true, ""},
        // no product string: no description to accept the adapter by
        OpeningFault{"ProductStringFails", "string_fail", 2, false, kNotOurs},
        // no serial number string: the channel opens and works all the same
        OpeningFault{"SerialStringFails", "string_fail", 3, true, ""},
        // nothing on the bus answers
        OpeningFault{"BusGone", "usb_gone_after", 1, false,
                     "ERROR: No USB to SPI/I2C device(s) found\n"}),
    [](const testing::TestParamInfo<OpeningFault>& info) { return info.param.name; });

// Whether the kernel's driver holds interface A, asked of the simulated libusb itself.
int KernelDriverOnChannelA() {
    void* usb = dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (usb == nullptr) {
        return -1;
    }
    using List = ssize_t (*)(void*, void***);
    using FreeList = void (*)(void**, int);
    using Open = int (*)(void*, void**);
    using Close = void (*)(void*);
    using Active = int (*)(void*, int);
    const auto list = reinterpret_cast<List>(dlsym(usb, "libusb_get_device_list"));
    const auto freeList = reinterpret_cast<FreeList>(dlsym(usb, "libusb_free_device_list"));
    const auto open = reinterpret_cast<Open>(dlsym(usb, "libusb_open"));
    const auto close = reinterpret_cast<Close>(dlsym(usb, "libusb_close"));
    const auto active = reinterpret_cast<Active>(dlsym(usb, "libusb_kernel_driver_active"));
    void** devices = nullptr;
    void* handle = nullptr;
    int result = -1;
    if (list(nullptr, &devices) > 0 && open(devices[0], &handle) == 0) {
        result = active(handle, 0);
        close(handle);
    }
    freeList(devices, 1);
    dlclose(usb);
    return result;
}

// ftdi_sio is detached for the time the channel is open and given back when it is closed, so
// the adapter's serial ports come back after PVTool.
TEST_F(UsbBench, KernelDriverIsDetachedOnlyWhileOpen) {
    ASSERT_EQ(pvsim_set_fault("kernel_driver", 1), 1);
    {
        Connection conn(kChip);
        ASSERT_TRUE(conn) << TakeErrorText();
        EXPECT_EQ(KernelDriverOnChannelA(), 0);
    }
    EXPECT_EQ(KernelDriverOnChannelA(), 1);
}

// The device leaves at the n-th USB call from the start of an open, for every n up to the
// first that lets a whole open and read through: every access fails with text, none hands out
// wrong bytes, and every handle is given back.
TEST_F(UsbBench, DeviceLeavingAtAnyCallNeverGivesWrongBytes) {
    bool readThrough = false;
    int opensFailed = 0;
    int readsFailed = 0;
    for (long n = 1; n < 400 && !readThrough; ++n) {
        SCOPED_TRACE(n);
        pvsim_reset();
        ASSERT_EQ(pvsim_set_fault("usb_gone_after", n), 1);
        Connection conn(kChip);
        if (!conn) {
            EXPECT_FALSE(TakeErrorText().empty());
            EXPECT_EQ(pvsim_calls("usb_handle_open"), pvsim_calls("usb_handle_close"))
                << "handle kept";
            ++opensFailed;
            continue;
        }
        std::vector<uint8_t> got(kCount, 0xEE);
        if (conn.Read(kReg, got.data(), kCount) == 1) {
            EXPECT_EQ(got, ChipBytes());
            readThrough = true;
        } else {
            EXPECT_FALSE(TakeErrorText().empty());
            EXPECT_EQ(got, std::vector<uint8_t>(kCount, 0xEE)) << "written on failure";
            ++readsFailed;
        }
        conn.Close();
        TakeErrorText();
        EXPECT_EQ(pvsim_calls("usb_handle_open"), pvsim_calls("usb_handle_close")) << "handle kept";
    }
    EXPECT_TRUE(readThrough);
    // Every step of the open was hit, and the read's own transfers.
    EXPECT_GT(opensFailed, 20);
    EXPECT_GE(readsFailed, 2);
}

}  // namespace
}  // namespace linktest

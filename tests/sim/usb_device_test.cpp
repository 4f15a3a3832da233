// The bench as USB devices, through its exported libusb-1.0 calls: descriptors and strings,
// FTDI's vendor requests, bulk packets led by the modem-status bytes, the asynchronous
// transfers, and the faults of the USB device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <libusb.h>

#include "sim/pvsim.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t VendorOut = 0x40;  // vendor request to the device, host to device
constexpr std::uint8_t VendorIn = 0xC0;
constexpr std::uint8_t SetBitmode = 0x0B;
constexpr std::uint8_t PollModemStatus = 0x05;
constexpr std::uint8_t SetLatencyTimer = 0x09;
constexpr std::uint8_t GetLatencyTimer = 0x0A;
constexpr std::uint8_t Reset = 0x00;
constexpr unsigned Timeout = 5000;

// The first listed USB device, opened, with interface A claimed and in MPSSE mode.
class UsbDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        pvsim_reply_timing(0);
        pvsim_reset();
    }
    void TearDown() override {
        if (handle) {
            libusb_close(handle);
        }
        if (list) {
            libusb_free_device_list(list, 1);
        }
        pvsim_reset();
    }

public:
    libusb_device* device(int n = 0) {
        if (list) {
            libusb_free_device_list(list, 1);
        }
        const ssize_t count = libusb_get_device_list(nullptr, &list);
        return n < count ? list[n] : nullptr;
    }
    int openA() {
        libusb_device* dev = device();
        if (!dev) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        int result = libusb_open(dev, &handle);
        if (result == 0) {
            result = libusb_claim_interface(handle, 0);
        }
        return result;
    }
    int vendor(std::uint8_t request, std::uint16_t value) {
        return libusb_control_transfer(handle, VendorOut, request, value, 1, nullptr, 0, Timeout);
    }
    int mpsse() {
        const int reset = vendor(SetBitmode, 0x0000);
        return reset < 0 ? reset : vendor(SetBitmode, 0x0200);
    }
    int write(const Bytes& bytes, int* moved = nullptr) {
        int n = 0;
        const int result =
            libusb_bulk_transfer(handle, 0x02, const_cast<std::uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()), &n, Timeout);
        if (moved) {
            *moved = n;
        }
        return result;
    }
    // One bulk-in transfer of that length, as it came over the USB.
    Bytes readIn(int length = 4096, int* result = nullptr) {
        Bytes buffer(static_cast<std::size_t>(length));
        int n = -1;
        const int r = libusb_bulk_transfer(handle, 0x81, buffer.data(), length, &n, Timeout);
        if (result) {
            *result = r;
        }
        buffer.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        return buffer;
    }
    std::string text(std::uint8_t index, int* result = nullptr) {
        unsigned char buffer[128] = {};
        const int r = libusb_get_string_descriptor_ascii(handle, index, buffer, sizeof buffer);
        if (result) {
            *result = r;
        }
        return r < 0 ? std::string() : std::string(reinterpret_cast<char*>(buffer));
    }

    libusb_device** list = nullptr;
    libusb_device_handle* handle = nullptr;
};

TEST_F(UsbDeviceTest, DualChannelModuleIsOneDeviceWithItsStrings) {
    libusb_device* dev = device();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(list[1], nullptr) << "channels A and B are one USB device";
    libusb_device_descriptor desc{};
    ASSERT_EQ(libusb_get_device_descriptor(dev, &desc), 0);
    EXPECT_EQ(desc.idVendor, 0x0403);
    EXPECT_EQ(desc.idProduct, 0x6010);
    EXPECT_EQ(desc.bcdDevice, 0x0700);
    libusb_config_descriptor* config = nullptr;
    ASSERT_EQ(libusb_get_config_descriptor(dev, 0, &config), 0);
    EXPECT_EQ(config->bNumInterfaces, 2);
    EXPECT_EQ(config->interface[1].altsetting[0].endpoint[0].bEndpointAddress, 0x83);
    EXPECT_EQ(config->interface[1].altsetting[0].endpoint[1].bEndpointAddress, 0x04);
    EXPECT_EQ(config->interface[0].altsetting[0].endpoint[0].wMaxPacketSize, 512);
    libusb_free_config_descriptor(config);
    ASSERT_EQ(libusb_open(dev, &handle), 0);
    EXPECT_EQ(text(desc.iManufacturer), "FTDI");
    EXPECT_EQ(text(desc.iProduct), "FT2232H MiniModule");
    EXPECT_EQ(text(desc.iSerialNumber), "PV01A1B2");
    int result = 0;
    text(0, &result);
    EXPECT_EQ(result, LIBUSB_ERROR_INVALID_PARAM) << "index 0 is the language list";
    EXPECT_TRUE(pvsim_trace_text() == std::string()) << "nothing is opened before a claim";
}

TEST_F(UsbDeviceTest, SingleChannelChipHasNoSerialString) {
    ASSERT_EQ(pvsim_configure("[Adapter0]\ndescription = USB -> SPI Tessel Writer A\ntype = 8\n"),
              1);
    libusb_device* dev = device();
    ASSERT_NE(dev, nullptr);
    libusb_device_descriptor desc{};
    ASSERT_EQ(libusb_get_device_descriptor(dev, &desc), 0);
    EXPECT_EQ(desc.idProduct, 0x6014);
    EXPECT_EQ(desc.bcdDevice, 0x0900);
    EXPECT_EQ(desc.iSerialNumber, 0);
    ASSERT_EQ(libusb_open(dev, &handle), 0);
    EXPECT_EQ(text(desc.iProduct), "USB -> SPI Tessel Writer A") << "no letter taken off";
}

TEST_F(UsbDeviceTest, ClaimOpensTheChannelAndReleaseClosesIt) {
    ASSERT_EQ(openA(), 0);
    EXPECT_EQ(std::string(pvsim_trace_text()), "open 0 FT2232H MiniModule A\n");
    libusb_device_handle* second = nullptr;
    ASSERT_EQ(libusb_open(list[0], &second), 0);
    EXPECT_EQ(libusb_claim_interface(second, 0), LIBUSB_ERROR_BUSY) << "claimed already";
    EXPECT_EQ(libusb_claim_interface(second, 1), 0) << "channel B is free";
    libusb_close(second);  // gives channel B up
    EXPECT_EQ(libusb_release_interface(handle, 0), 0);
    EXPECT_EQ(std::string(pvsim_trace_text()),
              "open 0 FT2232H MiniModule A\nopen 1 FT2232H MiniModule B\nclose\nclose\n");
}

// The device cannot see which interfaces a host claimed: a request for channel B reaches it
// through a handle that claimed only A, and reset and purge need no claim at all.
TEST_F(UsbDeviceTest, VendorRequestsReachAChannelClaimedOrNot) {
    ASSERT_EQ(openA(), 0);
    EXPECT_EQ(vendor(SetLatencyTimer, 2), 0);
    unsigned char got[2] = {};
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, GetLatencyTimer, 0, 1, got, 1, Timeout), 1);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, PollModemStatus, 0, 1, got, 2, Timeout), 2);
    EXPECT_EQ(got[0], 0x31);
    EXPECT_EQ(got[1], 0x60);
    EXPECT_EQ(
        libusb_control_transfer(handle, VendorOut, SetLatencyTimer, 5, 2, nullptr, 0, Timeout), 0)
        << "channel B, not claimed here";
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, GetLatencyTimer, 0, 2, got, 1, Timeout), 1);
    EXPECT_EQ(got[0], 5);
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, GetLatencyTimer, 0, 1, got, 1, Timeout), 1);
    EXPECT_EQ(got[0], 2) << "channel A keeps its own";
    EXPECT_EQ(pvsim_calls("sio_set_latency_timer"), 2);

    libusb_device_handle* unclaimed = nullptr;
    ASSERT_EQ(libusb_open(list[0], &unclaimed), 0);
    EXPECT_EQ(libusb_control_transfer(unclaimed, VendorOut, Reset, 0, 2, nullptr, 0, Timeout), 0);
    EXPECT_EQ(libusb_control_transfer(unclaimed, VendorOut, Reset, 1, 2, nullptr, 0, Timeout), 0);
    EXPECT_EQ(libusb_control_transfer(unclaimed, VendorOut, Reset, 2, 2, nullptr, 0, Timeout), 0);
    EXPECT_EQ(libusb_control_transfer(unclaimed, VendorOut, Reset, 0, 3, nullptr, 0, Timeout),
              LIBUSB_ERROR_PIPE)
        << "a dual chip has no channel C";
    libusb_close(unclaimed);
}

// SIO_READ_PINS gives the levels on the pins: with every pin an input, SCL and SDA (ADBUS0-2)
// read high by their pull-ups whatever the latch holds.
TEST_F(UsbDeviceTest, ReadPinsGivesTheLevelsNotTheLatch) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    unsigned char pins = 0;
    ASSERT_EQ(write({0x80, 0x00, 0x00}), 0);
    ASSERT_EQ(libusb_control_transfer(handle, VendorIn, 0x0C, 0, 1, &pins, 1, Timeout), 1);
    EXPECT_EQ(pins & 0x07, 0x07) << "released lines, latch low";
    ASSERT_EQ(write({0x80, 0x00, 0x03}), 0);
    ASSERT_EQ(libusb_control_transfer(handle, VendorIn, 0x0C, 0, 1, &pins, 1, Timeout), 1);
    EXPECT_EQ(pins & 0x07, 0x00) << "SCL and SDA driven low";
}

// 0x81 reads the low pins: one reply byte each.
TEST_F(UsbDeviceTest, BulkInPacketsLeadWithTheModemStatus) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    EXPECT_EQ(readIn(), (Bytes{0x31, 0x60})) << "status only: nothing queued";
    const Bytes twoReads{0x81, 0x81};
    ASSERT_EQ(write(twoReads), 0);
    const Bytes in = readIn();
    ASSERT_EQ(in.size(), 4u);
    EXPECT_EQ(in[0], 0x31);
    EXPECT_EQ(in[1], 0x60);
    EXPECT_EQ(readIn(), (Bytes{0x31, 0x60})) << "taken";
}

struct PacketCase {
    const char* name;
    int replies;      // bytes the engine queues
    int length;       // of the bulk-in transfer
    int transferred;  // bytes the transfer brings, status bytes included
    int left;         // replies still queued after it
};

class UsbPackets : public UsbDeviceTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(UsbPackets, AreFilledUpToTheEndpointSize) {
    const PacketCase& c = GetParam();
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    ASSERT_EQ(write(Bytes(static_cast<std::size_t>(c.replies), 0x81)), 0);
    const Bytes in = readIn(c.length);
    EXPECT_EQ(static_cast<int>(in.size()), c.transferred);
    for (std::size_t at = 0; at < in.size(); at += 512) {
        EXPECT_EQ(in[at], 0x31) << "packet at " << at;
    }
    const Bytes rest = readIn();
    EXPECT_EQ(static_cast<int>(rest.size()) - 2 * ((c.left + 509) / 510 + (c.left == 0)), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UsbPackets,
    ::testing::Values(
        // a short packet ends the transfer
        PacketCase{"OneShortPacket", 100, 4096, 102, 0},
        // a full packet does not: the status-only packet that follows does
        PacketCase{"FullPacketThenStatus", 510, 4096, 514, 0},
        PacketCase{"TwoPackets", 600, 4096, 604, 0},
        // eight full packets fill a 4096-byte transfer; the rest waits for the next
        PacketCase{"TransferFull", 5000, 4096, 4096, 5000 - 8 * 510},
        // a transfer shorter than a packet takes what fits
        PacketCase{"ShortTransfer", 100, 64, 64, 38}),
    [](const ::testing::TestParamInfo<PacketCase>& info) { return info.param.name; });

void LIBUSB_CALL Completed(libusb_transfer* transfer) {
    ++*static_cast<int*>(transfer->user_data);
}

TEST_F(UsbDeviceTest, AsynchronousTransfersCompleteWhenEventsAreHandled) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    Bytes out{0x81, 0x81, 0x81};
    Bytes in(4096);
    int done = 0;
    libusb_transfer* send = libusb_alloc_transfer(0);
    libusb_transfer* receive = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(send, handle, 0x02, out.data(), 3, Completed, &done, Timeout);
    libusb_fill_bulk_transfer(receive, handle, 0x81, in.data(), 4096, Completed, &done, Timeout);
    ASSERT_EQ(libusb_submit_transfer(send), 0);
    ASSERT_EQ(libusb_submit_transfer(receive), 0);
    EXPECT_EQ(done, 0) << "nothing moves before the events are handled";
    timeval zero{0, 0};
    ASSERT_EQ(libusb_handle_events_timeout_completed(nullptr, &zero, nullptr), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(send->status, LIBUSB_TRANSFER_COMPLETED);
    EXPECT_EQ(send->actual_length, 3);
    EXPECT_EQ(receive->actual_length, 5);
    // A cancelled transfer calls back cancelled.
    ASSERT_EQ(libusb_submit_transfer(receive), 0);
    EXPECT_EQ(libusb_cancel_transfer(receive), 0);
    EXPECT_EQ(receive->status, LIBUSB_TRANSFER_CANCELLED);
    EXPECT_EQ(done, 3);
    libusb_free_transfer(send);
    libusb_free_transfer(receive);
}

// --- the faults of the USB device -------------------------------------------------------------

struct UsbFaultCase {
    const char* name;
    long value;
    std::function<void(UsbDeviceTest&)> check;
};

class UsbFaults : public UsbDeviceTest, public ::testing::WithParamInterface<UsbFaultCase> {};

TEST_P(UsbFaults, HaveTheirEffect) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    ASSERT_EQ(pvsim_set_fault(GetParam().name, GetParam().value), 1);
    GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbFaults,
    ::testing::Values(
        // from the second call on, every call finds the device gone; it leaves the list
        UsbFaultCase{"usb_gone_after", 2,
                     [](UsbDeviceTest& t) {
                         EXPECT_EQ(t.vendor(SetLatencyTimer, 16), 0);
                         EXPECT_EQ(t.vendor(SetLatencyTimer, 16), LIBUSB_ERROR_NO_DEVICE);
                         EXPECT_EQ(t.write({0x81}), LIBUSB_ERROR_NO_DEVICE);
                         int result = 0;
                         t.readIn(4096, &result);
                         EXPECT_EQ(result, LIBUSB_ERROR_NO_DEVICE);
                         EXPECT_EQ(t.device(), nullptr);
                     }},
        // the second bulk transfer times out, moving nothing; once
        UsbFaultCase{"bulk_timeout", 2,
                     [](UsbDeviceTest& t) {
                         EXPECT_EQ(t.write({0x81}), 0);
                         int result = 0;
                         EXPECT_TRUE(t.readIn(4096, &result).empty());
                         EXPECT_EQ(result, LIBUSB_ERROR_TIMEOUT);
                         EXPECT_EQ(t.readIn().size(), 3u) << "the reply is still there";
                     }},
        // write_limit: the adapter takes whole packets up to that much, the transfer times out
        // on the rest; the stress setting cuts inside a packet
        UsbFaultCase{"write_limit", 600,
                     [](UsbDeviceTest& t) {
                         int moved = 0;
                         EXPECT_EQ(t.write(Bytes(1100, 0x81), &moved), LIBUSB_ERROR_TIMEOUT);
                         EXPECT_EQ(moved, 512);
                         ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
                         EXPECT_EQ(t.write(Bytes(1100, 0x81), &moved), LIBUSB_ERROR_TIMEOUT);
                         EXPECT_EQ(moved, 600);
                         // 1112 pin reads ran: three packets of up to 510 behind their status
                         EXPECT_EQ(t.readIn(8192).size(), 1112u + 3 * 2);
                         // less than a packet allowed: nothing goes
                         ASSERT_EQ(pvsim_set_fault("write_limit", 2), 1);
                         ASSERT_EQ(pvsim_set_fault("write_cut_any", 0), 1);
                         EXPECT_EQ(t.write({0x81, 0x81, 0x81}, &moved), LIBUSB_ERROR_TIMEOUT);
                         EXPECT_EQ(moved, 0);
                         EXPECT_EQ(t.readIn().size(), 2u) << "status only: nothing ran";
                         ASSERT_EQ(pvsim_set_fault("write_cut_any", 1), 1);
                         EXPECT_EQ(t.write({0x81, 0x81, 0x81}, &moved), LIBUSB_ERROR_TIMEOUT);
                         EXPECT_EQ(moved, 2);
                         EXPECT_EQ(t.readIn().size(), 4u);
                     }},
        UsbFaultCase{"write_status", 4,
                     [](UsbDeviceTest& t) { EXPECT_EQ(t.write({0x81}), LIBUSB_ERROR_IO); }},
        // string descriptor 3 (the serial number) cannot be read
        UsbFaultCase{"string_fail", 3,
                     [](UsbDeviceTest& t) {
                         int result = 0;
                         EXPECT_EQ(t.text(2), "FT2232H MiniModule");
                         t.text(3, &result);
                         EXPECT_EQ(result, LIBUSB_ERROR_PIPE);
                     }},
        // another program holds every interface
        UsbFaultCase{"interface_busy", 1,
                     [](UsbDeviceTest& t) {
                         EXPECT_EQ(libusb_claim_interface(t.handle, 1), LIBUSB_ERROR_BUSY);
                     }},
        // ftdi_sio holds channel B: claimed only once detached, by hand or by libusb on the
        // claim (given back at the release)
        UsbFaultCase{"kernel_driver", 1,
                     [](UsbDeviceTest& t) {
                         libusb_device_handle* h = t.handle;
                         EXPECT_EQ(libusb_kernel_driver_active(h, 1), 1);
                         EXPECT_EQ(libusb_claim_interface(h, 1), LIBUSB_ERROR_BUSY);
                         EXPECT_EQ(libusb_set_auto_detach_kernel_driver(h, 1), 0);
                         EXPECT_EQ(libusb_claim_interface(h, 1), 0);
                         EXPECT_EQ(libusb_kernel_driver_active(h, 1), 0);
                         EXPECT_EQ(libusb_release_interface(h, 1), 0);
                         EXPECT_EQ(libusb_kernel_driver_active(h, 1), 1);
                         EXPECT_EQ(libusb_set_auto_detach_kernel_driver(h, 0), 0);
                         EXPECT_EQ(libusb_detach_kernel_driver(h, 1), 0);
                         EXPECT_EQ(libusb_claim_interface(h, 1), 0);
                     }},
        // unplug_after: one channel gone is the whole USB device gone
        UsbFaultCase{"unplug_after", 1,
                     [](UsbDeviceTest& t) {
                         EXPECT_EQ(t.write({0x81}), 0);
                         EXPECT_EQ(t.vendor(SetLatencyTimer, 16), LIBUSB_ERROR_NO_DEVICE);
                         EXPECT_EQ(t.device(), nullptr);
                     }}),
    [](const ::testing::TestParamInfo<UsbFaultCase>& info) { return info.param.name; });

TEST_F(UsbDeviceTest, ResetEmptiesTheReplyQueue) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    ASSERT_EQ(write({0x81}), 0);
    EXPECT_EQ(vendor(Reset, 0), 0);
    EXPECT_EQ(readIn(), (Bytes{0x31, 0x60}));
}

// --- standard requests ------------------------------------------------------------------------

namespace standard {
constexpr std::uint8_t DeviceIn = 0x80, DeviceOut = 0x00, InterfaceIn = 0x81, EndpointIn = 0x82;
constexpr std::uint8_t EndpointOut = 0x02;
}  // namespace standard

struct StandardCase {
    const char* name;
    const char* config;  // bench text, nullptr for the default bench
    std::uint8_t requestType;
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    int result;    // the bytes moved, or the libusb error
    Bytes answer;  // its front, when it moved some
};

class UsbStandardRequests : public UsbDeviceTest,
                            public ::testing::WithParamInterface<StandardCase> {};

// Through an open handle that claimed nothing: the device answers these whatever the claims.
TEST_P(UsbStandardRequests, AreAnsweredAsChapterNineGivesThem) {
    const StandardCase& c = GetParam();
    if (c.config) {
        ASSERT_EQ(pvsim_configure(c.config), 1);
    }
    ASSERT_NE(device(), nullptr);
    ASSERT_EQ(libusb_open(list[0], &handle), 0);
    unsigned char buffer[255] = {};
    const bool in = (c.requestType & 0x80) != 0;
    const int result =
        libusb_control_transfer(handle, c.requestType, c.request, c.value, c.index,
                                in ? buffer : nullptr, in ? sizeof buffer : 0, Timeout);
    ASSERT_EQ(result, c.result);
    ASSERT_GE(static_cast<std::size_t>(std::max(result, 0)), c.answer.size());
    EXPECT_EQ(Bytes(buffer, buffer + c.answer.size()), c.answer);
}

constexpr const char* FullSpeedChip = "[Adapter0]\ndescription = Dual RS232 A\ntype = 4\n";

INSTANTIATE_TEST_SUITE_P(
    Requests, UsbStandardRequests,
    ::testing::Values(
        // bus powered, no remote wake-up; an interface and an endpoint have no status bits
        StandardCase{"DeviceStatus", nullptr, standard::DeviceIn, 0x00, 0, 0, 2, {0, 0}},
        StandardCase{"InterfaceStatus", nullptr, standard::InterfaceIn, 0x00, 0, 1, 2, {0, 0}},
        StandardCase{"EndpointStatus", nullptr, standard::EndpointIn, 0x00, 0, 0x83, 2, {0, 0}},
        StandardCase{
            "NoSuchEndpoint", nullptr, standard::EndpointIn, 0x00, 0, 0x85, LIBUSB_ERROR_PIPE, {}},
        StandardCase{
            "NoSuchInterface", nullptr, standard::InterfaceIn, 0x00, 0, 2, LIBUSB_ERROR_PIPE, {}},
        // USB 2.0, vendor 0x0403, product 0x6010, release 0x0700, strings 1 2 3, one config
        StandardCase{
            "DeviceDescriptor",
            nullptr,
            standard::DeviceIn,
            0x06,
            0x0100,
            0,
            18,
            {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x03, 0x04, 0x10, 0x60, 0x00, 0x07, 1, 2, 3, 1}},
        // the FT2232D is a full-speed USB 2.0 device, release 0x0500, with no qualifier
        StandardCase{"FullSpeedDeviceDescriptor",
                     FullSpeedChip,
                     standard::DeviceIn,
                     0x06,
                     0x0100,
                     0,
                     18,
                     {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x03, 0x04, 0x10, 0x60, 0x00, 0x05}},
        StandardCase{"FullSpeedHasNoQualifier",
                     FullSpeedChip,
                     standard::DeviceIn,
                     0x06,
                     0x0600,
                     0,
                     LIBUSB_ERROR_PIPE,
                     {}},
        // 9 + 2 × (9 + 7 + 7) bytes, two interfaces, value 1, bus powered, 90 mA, then
        // interface 0 (vendor specific) and its bulk IN endpoint 0x81 of 512 bytes
        StandardCase{"ConfigurationDescriptor",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0200,
                     0,
                     55,
                     {9, 2,    55,   0,    2, 1, 0, 0x80, 45, 9,    4,    0, 0,
                      2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x81, 2,  0x00, 0x02, 0}},
        // a short request gets the front: the host reads the total length first
        StandardCase{
            "ConfigurationFront", nullptr, standard::DeviceIn, 0x06, 0x0200, 0, 55, {9, 2, 55, 0}},
        StandardCase{"NoSecondConfiguration",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0201,
                     0,
                     LIBUSB_ERROR_PIPE,
                     {}},
        // the same at full speed: 64-byte endpoints
        StandardCase{"OtherSpeedConfiguration",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0700,
                     0,
                     55,
                     {9, 7,    55,   0,    2, 1, 0, 0x80, 45, 9,    4,    0, 0,
                      2, 0xFF, 0xFF, 0xFF, 2, 7, 5, 0x81, 2,  0x40, 0x00, 0}},
        StandardCase{"DeviceQualifier",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0600,
                     0,
                     10,
                     {10, 6, 0x00, 0x02, 0, 0, 0, 64, 1, 0}},
        StandardCase{
            "Languages", nullptr, standard::DeviceIn, 0x06, 0x0300, 0, 4, {4, 3, 0x09, 0x04}},
        StandardCase{"Manufacturer",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0301,
                     0x0409,
                     10,
                     {10, 3, 'F', 0, 'T', 0, 'D', 0, 'I', 0}},
        StandardCase{"NoSuchString",
                     nullptr,
                     standard::DeviceIn,
                     0x06,
                     0x0304,
                     0x0409,
                     LIBUSB_ERROR_PIPE,
                     {}},
        StandardCase{"GetConfiguration", nullptr, standard::DeviceIn, 0x08, 0, 0, 1, {1}},
        StandardCase{"SetTheConfiguration", nullptr, standard::DeviceOut, 0x09, 1, 0, 0, {}},
        StandardCase{"SetAnotherConfiguration",
                     nullptr,
                     standard::DeviceOut,
                     0x09,
                     2,
                     0,
                     LIBUSB_ERROR_PIPE,
                     {}},
        StandardCase{"GetInterface", nullptr, standard::InterfaceIn, 0x0A, 0, 1, 1, {0}},
        StandardCase{"ClearHalt", nullptr, standard::EndpointOut, 0x01, 0, 0x02, 0, {}},
        // no class requests: the interfaces are vendor specific
        StandardCase{"ClassRequest", nullptr, 0xA1, 0x01, 0, 0, LIBUSB_ERROR_PIPE, {}}),
    [](const ::testing::TestParamInfo<StandardCase>& info) { return info.param.name; });

// The descriptor libusb keeps from the enumeration is the one the device sends.
TEST_F(UsbDeviceTest, DeviceDescriptorIsTheOneTheDeviceSends) {
    for (const char* config : {static_cast<const char*>(nullptr), FullSpeedChip}) {
        SCOPED_TRACE(config ? config : "default bench");
        if (config) {
            ASSERT_EQ(pvsim_configure(config), 1);
        }
        if (handle) {
            libusb_close(handle);
        }
        ASSERT_NE(device(), nullptr);
        ASSERT_EQ(libusb_open(list[0], &handle), 0);
        libusb_device_descriptor kept{};
        ASSERT_EQ(libusb_get_device_descriptor(list[0], &kept), 0);
        unsigned char sent[18] = {};
        ASSERT_EQ(libusb_get_descriptor(handle, LIBUSB_DT_DEVICE, 0, sent, sizeof sent), 18);
        EXPECT_EQ(sent[2] | sent[3] << 8, kept.bcdUSB);
        EXPECT_EQ(sent[7], kept.bMaxPacketSize0);
        EXPECT_EQ(sent[12] | sent[13] << 8, kept.bcdDevice);
        EXPECT_EQ(sent[16], kept.iSerialNumber);
        libusb_config_descriptor* config0 = nullptr;
        ASSERT_EQ(libusb_get_config_descriptor(list[0], 0, &config0), 0);
        const libusb_endpoint_descriptor& in = config0->interface[0].altsetting[0].endpoint[0];
        EXPECT_EQ(in.bEndpointAddress, 0x81);
        EXPECT_EQ(in.wMaxPacketSize, config ? 64 : 512);
        EXPECT_EQ(config0->interface[1].altsetting[0].endpoint[1].bEndpointAddress, 0x04);
        libusb_free_config_descriptor(config0);
    }
}

// --- the latency timer ------------------------------------------------------------------------

struct LatencyCase {
    const char* name;
    int timerMs;        // set by the host, 0 for the default
    Bytes stream;       // written before the read
    double waitedMs;    // simulated time the bulk IN took
    std::size_t bytes;  // it brought, status bytes included
};

class UsbLatencyTimer : public UsbDeviceTest, public ::testing::WithParamInterface<LatencyCase> {};

// With the bench's time frozen and the reply timing on, a bulk IN moves the clock by what the
// chip makes it wait.
TEST_P(UsbLatencyTimer, HoldsABulkInWithLessThanAPacket) {
    const LatencyCase& c = GetParam();
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    if (c.timerMs) {
        ASSERT_EQ(vendor(SetLatencyTimer, static_cast<std::uint16_t>(c.timerMs)), 0);
    }
    pvsim_freeze_time(1);
    pvsim_reply_timing(1);
    if (!c.stream.empty()) {
        ASSERT_EQ(write(c.stream), 0);
        pvsim_advance_ms(1);  // every reply has arrived
    }
    const double before = pvsim_time_ms();
    const Bytes in = readIn();
    EXPECT_DOUBLE_EQ(pvsim_time_ms() - before, c.waitedMs);
    EXPECT_EQ(in.size(), c.bytes);
    EXPECT_EQ(pvsim_calls("usb_latency_timer"), c.waitedMs > 0 ? 1 : 0);
}

Bytes PinReads(int count, bool sendImmediate) {
    Bytes stream(static_cast<std::size_t>(count), 0x81);
    if (sendImmediate) {
        stream.push_back(0x87);
    }
    return stream;
}

INSTANTIATE_TEST_SUITE_P(
    Timer, UsbLatencyTimer,
    ::testing::Values(
        // nothing to send: the two status bytes once the timer runs out (16 ms by default)
        LatencyCase{"EmptyDefault", 0, {}, 16.0, 2}, LatencyCase{"EmptySetToTwo", 2, {}, 2.0, 2},
        // replies short of a packet wait for the timer too...
        LatencyCase{"ShortOfAPacket", 0, PinReads(3, false), 16.0, 5},
        // ...unless a Send Immediate behind them releases them
        LatencyCase{"SentImmediately", 0, PinReads(3, true), 0.0, 5},
        // a packet's worth (510 bytes after the status bytes) goes at once; the transfer ends
        // with the status-only packet behind it
        LatencyCase{"APacketsWorth", 0, PinReads(510, false), 0.0, 514},
        LatencyCase{"OneShort", 0, PinReads(509, false), 16.0, 511}),
    [](const ::testing::TestParamInfo<LatencyCase>& info) { return info.param.name; });

// A transfer whose time-out is shorter than the chip's wait times out, moving nothing.
TEST_F(UsbDeviceTest, LatencyTimerLongerThanTheTransfersTimeOut) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    pvsim_freeze_time(1);
    pvsim_reply_timing(1);
    Bytes buffer(64);
    int moved = -1;
    const double before = pvsim_time_ms();
    EXPECT_EQ(libusb_bulk_transfer(handle, 0x81, buffer.data(), 64, &moved, 5),
              LIBUSB_ERROR_TIMEOUT);
    EXPECT_EQ(moved, 0);
    EXPECT_DOUBLE_EQ(pvsim_time_ms() - before, 5.0);
}

// Replies still on their way on a frozen clock are the test's to step towards: a look before
// they arrive brings the status bytes at once, and one after brings them.
TEST_F(UsbDeviceTest, SteppedClockLeavesRepliesOnTheirWayToTheTest) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    pvsim_freeze_time(1);
    pvsim_reply_timing(1);
    ASSERT_EQ(write(PinReads(3, true)), 0);
    const double before = pvsim_time_ms();
    EXPECT_EQ(readIn().size(), 2u);
    EXPECT_DOUBLE_EQ(pvsim_time_ms(), before);
    pvsim_advance_ms(1);
    EXPECT_EQ(readIn().size(), 5u);
}

// --- the rest of libusb's functions -----------------------------------------------------------

TEST_F(UsbDeviceTest, VersionIsTheOneModelled) {
    const libusb_version* version = libusb_get_version();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->major, 1);
    EXPECT_EQ(version->minor, 0);
    EXPECT_EQ(version->micro, 26);
    EXPECT_STREQ(version->rc, "");
}

TEST_F(UsbDeviceTest, ErrorsHaveLibusbsNamesAndTexts) {
    EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_NOT_SUPPORTED), "LIBUSB_ERROR_NOT_SUPPORTED");
    EXPECT_STREQ(libusb_error_name(LIBUSB_ERROR_OVERFLOW), "LIBUSB_ERROR_OVERFLOW");
    EXPECT_STREQ(libusb_error_name(-1000), "**UNKNOWN**");
    EXPECT_STREQ(libusb_strerror(LIBUSB_ERROR_PIPE), "Pipe error");
    EXPECT_STREQ(libusb_strerror(LIBUSB_SUCCESS), "Success");
    EXPECT_STREQ(libusb_strerror(-1000), "Unknown error");
}

TEST_F(UsbDeviceTest, TopologyAndSpeed) {
    ASSERT_EQ(pvsim_configure("[Adapter0]\ndescription = Writer\ntype = 8\n"
                              "[Adapter1]\ndescription = Dual RS232 A\ntype = 4\n"),
              1);
    ASSERT_NE(device(), nullptr);
    EXPECT_EQ(libusb_get_device_speed(list[0]), LIBUSB_SPEED_HIGH);
    EXPECT_EQ(libusb_get_device_speed(list[1]), LIBUSB_SPEED_FULL);
    EXPECT_EQ(libusb_get_parent(list[0]), nullptr) << "on the root hub";
    std::uint8_t ports[7] = {};
    ASSERT_EQ(libusb_get_port_numbers(list[1], ports, 7), 1);
    EXPECT_EQ(ports[0], libusb_get_port_number(list[1]));
    EXPECT_NE(libusb_get_port_number(list[0]), libusb_get_port_number(list[1]));
    EXPECT_EQ(libusb_get_port_numbers(list[1], ports, 0), LIBUSB_ERROR_OVERFLOW);
    EXPECT_EQ(libusb_get_max_iso_packet_size(list[0], 0x81), 512);
    EXPECT_EQ(libusb_get_max_iso_packet_size(list[1], 0x02), 64);
    EXPECT_EQ(libusb_get_max_iso_packet_size(list[0], 0x83), LIBUSB_ERROR_NOT_FOUND)
        << "one channel: no second interface";
}

TEST_F(UsbDeviceTest, InterfaceCalls) {
    ASSERT_EQ(openA(), 0);
    EXPECT_EQ(libusb_set_interface_alt_setting(handle, 0, 0), 0);
    EXPECT_EQ(libusb_set_interface_alt_setting(handle, 0, 1), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_EQ(libusb_set_interface_alt_setting(handle, 1, 0), LIBUSB_ERROR_NOT_FOUND)
        << "not claimed";
    EXPECT_EQ(libusb_clear_halt(handle, 0x81), 0);
    EXPECT_EQ(libusb_clear_halt(handle, 0x04), 0);
    EXPECT_EQ(libusb_clear_halt(handle, 0x85), LIBUSB_ERROR_NOT_FOUND);
    unsigned char data[8] = {};
    int moved = -1;
    EXPECT_EQ(libusb_interrupt_transfer(handle, 0x81, data, 8, &moved, Timeout),
              LIBUSB_ERROR_INVALID_PARAM)
        << "a bulk endpoint";
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(libusb_has_capability(LIBUSB_CAP_HAS_CAPABILITY), 1);
    EXPECT_EQ(libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), 0);
}

// A USB reset puts the channel back as it powers up and keeps the claim.
TEST_F(UsbDeviceTest, ResetDeviceRestoresThePowerUpState) {
    ASSERT_EQ(openA(), 0);
    ASSERT_EQ(mpsse(), 0);
    ASSERT_EQ(vendor(SetLatencyTimer, 2), 0);
    ASSERT_EQ(write({0x81}), 0);
    ASSERT_EQ(libusb_reset_device(handle), 0);
    unsigned char timer = 0;
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, GetLatencyTimer, 0, 1, &timer, 1, Timeout),
              1);
    EXPECT_EQ(timer, 16);
    EXPECT_EQ(readIn(), (Bytes{0x31, 0x60})) << "the queue emptied";
    ASSERT_EQ(write({0x81}), 0);
    EXPECT_EQ(readIn(), (Bytes{0x31, 0x60})) << "no longer in MPSSE mode";
}

}  // namespace

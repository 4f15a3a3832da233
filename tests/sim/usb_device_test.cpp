// The bench as USB devices, through its exported libusb-1.0 calls: descriptors and strings,
// FTDI's vendor requests, bulk packets led by the modem-status bytes, the asynchronous
// transfers, and the faults of the USB device.
#include <gtest/gtest.h>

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

TEST_F(UsbDeviceTest, VendorRequestsOfAnOpenChannel) {
    ASSERT_EQ(openA(), 0);
    EXPECT_EQ(vendor(SetLatencyTimer, 2), 0);
    unsigned char got[2] = {};
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, GetLatencyTimer, 0, 1, got, 1, Timeout), 1);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(libusb_control_transfer(handle, VendorIn, PollModemStatus, 0, 1, got, 2, Timeout), 2);
    EXPECT_EQ(got[0], 0x31);
    EXPECT_EQ(got[1], 0x60);
    EXPECT_EQ(
        libusb_control_transfer(handle, VendorOut, SetLatencyTimer, 2, 2, nullptr, 0, Timeout),
        LIBUSB_ERROR_PIPE)
        << "channel B is not claimed here";
    EXPECT_EQ(pvsim_calls("sio_set_latency_timer"), 2);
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

}  // namespace

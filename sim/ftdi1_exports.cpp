// The exported libftdi1 functions: the same bench behind libftdi1's interface. Each call is
// counted under its own name; the devices, faults, trace and records are the bench's, so a
// channel opened here traces "open <index> <description>" with its device index and the
// description the vendor library would give it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sim/ftdi1_abi.h"
#include "sim/sim_bench.h"
#include "sim/sim_usb_device.h"

// What a struct libusb_device* points to here: a USB device of the bench as it was listed.
struct libusb_device {
    unsigned generation;
    SimUsbDevice usb;
};

namespace {

constexpr unsigned ReadChunk = 4096;  // libftdi1's default read and write chunk sizes
constexpr unsigned WriteChunk = 4096;
constexpr int DeviceUnavailable = -666;  // libftdi1's code for a context with no device
constexpr int LibusbIoError = -1;
constexpr int LibusbNoDevice = -4;

std::set<ftdi_context*>& contexts() {
    static std::set<ftdi_context*>* const live = new std::set<ftdi_context*>;
    return *live;
}

SimBench& counted(const char* name) {
    SimBench& bench = SimBench::instance();
    bench.records().countCall(name);
    return bench;
}

bool isOpen(const ftdi_context* ftdi) {
    return ftdi && contexts().count(const_cast<ftdi_context*>(ftdi)) && ftdi->usb_dev;
}

int fail(ftdi_context* ftdi, int code, const char* text) {
    if (ftdi) {
        ftdi->error_str = text;
    }
    return code;
}

ftdi_chip_type chipType(unsigned type) {
    switch (type) {
        case 4:
            return TYPE_2232C;
        case 7:
            return TYPE_4232H;
        case 8:
            return TYPE_232H;
        default:
            return TYPE_2232H;
    }
}

void copyString(char* dst, int room, const std::string& text) {
    if (!dst || room <= 0) {
        return;
    }
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(room - 1));
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// One bulk-in transfer: what the channel has queued, at most one read chunk. A transfer that
// brings nothing stands for the status-only packet an idle adapter sends when its latency
// timer runs out; like a D2XX look at an empty queue it leaves no trace line.
int bulkIn(SimBench& bench, ftdi_context* ftdi, unsigned* got) {
    bench.records().countCall("usb_bulk_in");
    DWORD waiting = 0;
    DWORD taken = 0;
    if (bench.queueStatus(ftdi->usb_dev, &waiting) != FT_OK) {
        return LibusbNoDevice;
    }
    if (waiting > 0 && bench.read(ftdi->usb_dev, ftdi->readbuffer,
                                  std::min<DWORD>(waiting, ReadChunk), &taken) != FT_OK) {
        return LibusbNoDevice;
    }
    *got = taken;
    return 0;
}

}  // namespace

extern "C" {

ftdi_context* ftdi_new(void) {
    counted("ftdi_new");
    auto* ftdi = new ftdi_context{};
    ftdi->usb_read_timeout = 5000;
    ftdi->usb_write_timeout = 5000;
    ftdi->type = TYPE_BM;
    ftdi->baudrate = -1;
    ftdi->readbuffer = new unsigned char[ReadChunk];
    ftdi->readbuffer_chunksize = ReadChunk;
    ftdi->writebuffer_chunksize = WriteChunk;
    ftdi->in_ep = 0x02;
    ftdi->out_ep = 0x81;
    ftdi->bitbang_mode = 1;
    contexts().insert(ftdi);
    return ftdi;
}

void ftdi_free(ftdi_context* ftdi) {
    counted("ftdi_free");
    if (!ftdi || !contexts().count(ftdi)) {
        return;
    }
    if (ftdi->usb_dev) {
        SimBench::instance().close(ftdi->usb_dev);
    }
    contexts().erase(ftdi);
    delete[] ftdi->readbuffer;
    delete ftdi;
}

// libftdi1 1.5 as Debian builds it, or the version of the bench's [Libftdi1] section; the
// library_version fault makes it another (major × 100 + minor).
ftdi_version_info ftdi_get_library_version(void) {
    SimBench& bench = counted("ftdi_get_library_version");
    const long fault = bench.adapterFault(Fault::LibraryVersion);
    const long version = fault != 0 ? fault : bench.libftdi1Version();
    static std::string text;
    text = std::to_string(version / 100) + "." + std::to_string(version % 100);
    return {static_cast<int>(version / 100), static_cast<int>(version % 100), 0, text.c_str(),
            "unknown"};
}

int ftdi_set_interface(ftdi_context* ftdi, enum ftdi_interface interface) {
    counted("ftdi_set_interface");
    if (!ftdi) {
        return -2;
    }
    if (interface < INTERFACE_ANY || interface > INTERFACE_D) {
        return fail(ftdi, -1, "Unknown interface");
    }
    const int number = interface == INTERFACE_ANY ? 0 : interface - INTERFACE_A;
    ftdi->interface = number;
    ftdi->index = number + INTERFACE_A;
    ftdi->in_ep = 0x02 + 2 * number;
    ftdi->out_ep = 0x81 + 2 * number;
    return 0;
}

int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
    SimBench& bench = counted("ftdi_usb_find_all");
    if (!ftdi || !devlist) {
        return -1;
    }
    *devlist = nullptr;
    // Under the list_status fault the USB device list cannot be had.
    DWORD listed = 0;
    if (bench.listDevices(&listed, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) {
        return fail(ftdi, -5, "libusb_get_device_list() failed");
    }
    ftdi_device_list** tail = devlist;
    int count = 0;
    for (SimUsbDevice& usb : SimUsbDevice::group(bench.present())) {
        const std::uint16_t vid = static_cast<std::uint16_t>(usb.id >> 16);
        const std::uint16_t pid = static_cast<std::uint16_t>(usb.id);
        const bool wanted =
            (vendor == 0 && product == 0) ? vid == 0x0403 : vid == vendor && pid == product;
        if (!wanted) {
            continue;
        }
        *tail = new ftdi_device_list{nullptr, new libusb_device{bench.generation(), usb}};
        tail = &(*tail)->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(ftdi_device_list** devlist) {
    counted("ftdi_list_free");
    if (!devlist) {
        return;
    }
    for (ftdi_device_list* node = *devlist; node;) {
        ftdi_device_list* next = node->next;
        delete node->dev;
        delete node;
        node = next;
    }
    *devlist = nullptr;
}

int libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
    counted("libusb_get_device_descriptor");
    if (!dev || !desc) {
        return -2;  // LIBUSB_ERROR_INVALID_PARAM
    }
    dev->usb.fillDeviceDescriptor(desc);
    return 0;
}

int ftdi_usb_get_strings2(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                          char* description, int desc_len, char* serial, int serial_len) {
    SimBench& bench = counted("ftdi_usb_get_strings2");
    if (!ftdi || !dev) {
        return -1;
    }
    if (dev->generation != bench.generation()) {
        return fail(ftdi, -4, "libusb_open() failed");
    }
    copyString(manufacturer, mnf_len, "FTDI");
    copyString(description, desc_len, dev->usb.product);
    if (serial) {
        if (dev->usb.serial.empty()) {
            // libftdi1 1.5 closes the context's USB handle on this path: on a context without a
            // device the one it opened for the strings, on one with a channel open that channel's.
            if (isOpen(ftdi)) {
                bench.close(ftdi->usb_dev);
                ftdi->usb_dev = nullptr;
            }
            return fail(ftdi, -9, "libusb_get_string_descriptor_ascii() failed");
        }
        copyString(serial, serial_len, dev->usb.serial);
    }
    return 0;
}

int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
    SimBench& bench = counted("ftdi_usb_open_dev");
    if (!ftdi || !contexts().count(ftdi)) {
        return -8;
    }
    if (!dev || dev->generation != bench.generation()) {
        return fail(ftdi, -4, "libusb_open() failed");
    }
    const std::size_t channel = static_cast<std::size_t>(ftdi->interface);
    const int index = channel < dev->usb.channels.size() ? dev->usb.channels[channel] : -1;
    if (index < 0) {
        // A channel the bench does not list cannot be claimed.
        return fail(ftdi, -5, "unable to claim usb device");
    }
    FT_HANDLE handle = nullptr;
    const FT_STATUS status = bench.open(index, &handle);
    if (status == FT_DEVICE_NOT_FOUND) {
        return fail(ftdi, -4, "libusb_open() failed");  // gone since it was listed
    }
    if (status != FT_OK) {
        return fail(ftdi, -5,
                    "unable to claim usb device. Make sure the default FTDI driver is not in use");
    }
    ftdi->usb_dev = handle;
    ftdi->type = chipType(dev->usb.type);
    ftdi->max_packet_size =
        ftdi->type == TYPE_2232H || ftdi->type == TYPE_4232H || ftdi->type == TYPE_232H ? 512 : 64;
    ftdi->readbuffer_offset = 0;
    ftdi->readbuffer_remaining = 0;
    ftdi->bitbang_enabled = 0;
    return 0;
}

int ftdi_usb_close(ftdi_context* ftdi) {
    counted("ftdi_usb_close");
    if (!ftdi || !contexts().count(ftdi)) {
        return -3;
    }
    if (ftdi->usb_dev) {
        SimBench::instance().close(ftdi->usb_dev);
        ftdi->usb_dev = nullptr;
    }
    ftdi->readbuffer_remaining = 0;
    return 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    SimBench& bench = counted("ftdi_set_latency_timer");
    if (!isOpen(ftdi)) {
        return fail(ftdi, -3, "USB device unavailable");
    }
    if (latency < 1) {
        return fail(ftdi, -1, "latency out of range. Only valid for 1-255");
    }
    if (bench.setLatencyTimer(ftdi->usb_dev) != FT_OK) {
        return fail(ftdi, -2, "unable to set latency timer");
    }
    return 0;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
    SimBench& bench = counted("ftdi_set_bitmode");
    (void)bitmask;
    if (!isOpen(ftdi)) {
        return fail(ftdi, -2, "USB device unavailable");
    }
    if (bench.setBitMode(ftdi->usb_dev, mode) != FT_OK) {
        return fail(ftdi, -1, "unable to configure bitbang mode. Perhaps not a 2232C type chip?");
    }
    ftdi->bitbang_mode = mode;
    ftdi->bitbang_enabled = mode == 0 ? 0 : 1;
    return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    SimBench& bench = counted("ftdi_write_data");
    if (!isOpen(ftdi)) {
        return fail(ftdi, DeviceUnavailable, "USB device unavailable");
    }
    if (size < 0 || (!buf && size > 0)) {
        return LibusbIoError;
    }
    DWORD written = 0;
    if (bench.write(ftdi->usb_dev, buf, static_cast<DWORD>(size), &written) != FT_OK) {
        return fail(ftdi, LibusbIoError, "usb bulk write failed");
    }
    return static_cast<int>(written);
}

// libftdi1's reading: what is left in the context's read buffer first, then bulk-in transfers
// until the request is met or a transfer brings nothing; a transfer's surplus stays in the
// read buffer (readbuffer_remaining) for the next call.
int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    SimBench& bench = counted("ftdi_read_data");
    if (!isOpen(ftdi)) {
        return fail(ftdi, DeviceUnavailable, "USB device unavailable");
    }
    if (size <= 0 || !buf) {
        return 0;
    }
    const unsigned want = static_cast<unsigned>(size);
    unsigned offset = std::min(want, ftdi->readbuffer_remaining);
    std::memcpy(buf, ftdi->readbuffer + ftdi->readbuffer_offset, offset);
    ftdi->readbuffer_offset += offset;
    ftdi->readbuffer_remaining -= offset;
    while (offset < want) {
        unsigned got = 0;
        ftdi->readbuffer_offset = 0;
        ftdi->readbuffer_remaining = 0;
        if (bulkIn(bench, ftdi, &got) != 0) {
            return fail(ftdi, LibusbNoDevice, "usb bulk read failed");
        }
        if (got == 0) {
            if (offset > 0) {
                // On a real adapter this read waited for the latency timer with data in hand.
                bench.records().countCall("latency_wait");
            }
            break;
        }
        const unsigned part = std::min(got, want - offset);
        std::memcpy(buf + offset, ftdi->readbuffer, part);
        offset += part;
        ftdi->readbuffer_offset = part;
        ftdi->readbuffer_remaining = got - part;
    }
    return static_cast<int>(offset);
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
    SimBench& bench = counted("ftdi_set_baudrate");
    if (!isOpen(ftdi)) {
        return fail(ftdi, -3, "USB device unavailable");
    }
    if (baudrate <= 0) {
        return fail(ftdi, -1, "Silly baudrate <= 0.");
    }
    if (bench.plain(ftdi->usb_dev) != FT_OK) {
        return fail(ftdi, -2, "Setting new baudrate failed");
    }
    ftdi->baudrate = baudrate;
    return 0;
}

#ifndef PVSIM_WITHOUT_SET_DATA_CHARACTERISTICS
int ftdi_set_line_property(ftdi_context* ftdi, int, int, int) {
    SimBench& bench = counted("ftdi_set_line_property");
    if (!isOpen(ftdi)) {
        return fail(ftdi, -2, "USB device unavailable");
    }
    return bench.plain(ftdi->usb_dev) == FT_OK ? 0 : -1;
}
#endif

}  // extern "C"

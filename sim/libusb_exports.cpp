// The exported libusb-1.0 functions: the bench's adapters as USB devices, for an unchanged
// libftdi1 to drive. Requests follow FTDI's vendor requests (AN232B-04, the SIO requests) and
// the USB 2.0 descriptors; the channels, faults, trace and records are the bench's, so a claimed
// interface traces "open <index> <description>" as FT_Open does. Each call is counted under
// its own name, and besides under "usb_bulk_out", "usb_bulk_in", "sio_<request>", and
// "usb_handle_open" and "usb_handle_close" for each handle opened and closed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop

#include "sim/sim_bench.h"
#include "sim/sim_usb_device.h"

struct libusb_context {
    std::vector<libusb_transfer*> submitted;
};

// A USB device as a device list showed it; stale once the bench is built again.
struct libusb_device {
    unsigned generation;
    SimUsbDevice usb;
    std::vector<SimDevice*> channels;  // per interface; nullptr where the bench lists none
    std::vector<unsigned> replugs;     // per interface, the channel's replugs when it was listed
    int refs;
    std::uint8_t address;
};

struct libusb_device_handle {
    libusb_device* dev;
    std::vector<FT_HANDLE> claimed;  // per interface, the bench's open channel
    bool autoDetach = false;
};

namespace {

constexpr std::uint16_t PacketSize = 512;              // high-speed bulk endpoints
constexpr std::uint16_t FullSpeedSize = 64;            // FT2232D
constexpr std::uint8_t ModemStatus[2] = {0x31, 0x60};  // CTS, DSR; transmitter empty
constexpr std::uint8_t DefaultLatencyMs = 16;
const char* const Manufacturer = "FTDI";

// FTDI's vendor requests (SIO_*), by request number.
const char* const SioNames[] = {
    "sio_reset",    "sio_modem_ctrl",        "sio_set_flow_ctrl",     "sio_set_baud_rate",
    "sio_set_data", "sio_poll_modem_status", "sio_set_event_char",    "sio_set_error_char",
    nullptr,        "sio_set_latency_timer", "sio_get_latency_timer", "sio_set_bitmode",
    "sio_read_pins"};

libusb_context defaultContext;

struct FaceState {
    unsigned generation = 0;
    std::set<const SimDevice*> detached;  // channels whose kernel driver was detached
    std::uint8_t latency[8] = {};
};

FaceState& state() {
    static FaceState* const face = new FaceState;
    SimBench& bench = SimBench::instance();
    if (face->generation != bench.generation()) {
        *face = FaceState{};
        face->generation = bench.generation();
    }
    return *face;
}

// Every exported call starts here: counted, and past usb_gone_after every device is gone.
SimBench& enter(const char* name) {
    SimBench& bench = SimBench::instance();
    bench.records().countCall(name);
    if (bench.counts(Fault::UsbGoneAfter, true)) {
        bench.unplugAll();
    }
    return bench;
}

// A device is gone once the bench was built again or one of its channels was unplugged, even
// if plugged back in since: that is a new device.
bool gone(SimBench& bench, const libusb_device* dev) {
    if (dev->generation != bench.generation()) {
        return true;
    }
    for (std::size_t i = 0; i < dev->channels.size(); ++i) {
        const SimDevice* channel = dev->channels[i];
        if (channel && (!channel->present || channel->replugs != dev->replugs[i])) {
            return true;
        }
    }
    return false;
}

// The channel's index in the bench's list of the moment, -1 when it is not listed.
int listedIndex(SimBench& bench, const SimDevice* channel) {
    const std::vector<SimDevice*> list = bench.present();
    const auto found = std::find(list.begin(), list.end(), channel);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

bool kernelDriverBound(SimBench& bench, const SimDevice* channel) {
    return bench.fault(Fault::KernelDriver) != 0 && state().detached.count(channel) == 0;
}

std::uint16_t packetSize(const libusb_device* dev) {
    return dev->usb.type == 4 ? FullSpeedSize : PacketSize;
}

int interfaceCount(const libusb_device* dev) {
    return static_cast<int>(dev->usb.channels.size());
}

// The open channel an endpoint or a request's wIndex (1 = A) points at.
FT_HANDLE channelHandle(libusb_device_handle* handle, int interfaceNumber) {
    if (interfaceNumber < 0 || interfaceNumber >= static_cast<int>(handle->claimed.size())) {
        return nullptr;
    }
    return handle->claimed[static_cast<std::size_t>(interfaceNumber)];
}

// One bulk-in transfer: packets of the endpoint's size, each led by the two modem-status
// bytes, carrying what has arrived. A transfer ends at a short packet; when the replies end
// on a full packet, the status-only packet the adapter sends next ends it.
int bulkIn(SimBench& bench, FT_HANDLE channel, std::uint16_t packet, unsigned char* data,
           int length, int* moved) {
    bench.records().countCall("usb_bulk_in");
    int offset = 0;
    bool lastFull = true;
    while (lastFull && length - offset >= 2) {
        const int room = std::min<int>(packet, length - offset) - 2;
        DWORD waiting = 0;
        if (bench.queueStatus(channel, &waiting) != FT_OK) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        DWORD taken = 0;
        const DWORD want = std::min<DWORD>(waiting, static_cast<DWORD>(room));
        if (want > 0 && bench.read(channel, data + offset + 2, want, &taken) != FT_OK) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        std::memcpy(data + offset, ModemStatus, 2);
        offset += 2 + static_cast<int>(taken);
        lastFull = static_cast<int>(taken) == packet - 2;
    }
    *moved = offset;
    return LIBUSB_SUCCESS;
}

int bulkOut(SimBench& bench, FT_HANDLE channel, const unsigned char* data, int length, int* moved) {
    bench.records().countCall("usb_bulk_out");
    DWORD written = 0;
    const FT_STATUS status = bench.write(channel, data, static_cast<DWORD>(length), &written);
    *moved = static_cast<int>(written);
    if (status != FT_OK) {
        return SimBench::instance().fault(Fault::WriteStatus) ? LIBUSB_ERROR_IO
                                                              : LIBUSB_ERROR_NO_DEVICE;
    }
    // An adapter that takes no more leaves the rest to the transfer's time-out.
    return static_cast<int>(written) < length ? LIBUSB_ERROR_TIMEOUT : LIBUSB_SUCCESS;
}

int bulk(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
         int* moved) {
    SimBench& bench = SimBench::instance();
    *moved = 0;
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Interface n has bulk-out endpoint 2n + 2 and bulk-in endpoint 2n + 0x81.
    const int number = ((endpoint & 0x0F) - ((endpoint & LIBUSB_ENDPOINT_IN) ? 1 : 2)) / 2;
    FT_HANDLE channel = channelHandle(handle, number);
    if (!channel || length < 0 || (!data && length > 0)) {
        return channel ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_ERROR_NOT_FOUND;
    }
    if (bench.counts(Fault::BulkTimeout, false)) {
        return LIBUSB_ERROR_TIMEOUT;
    }
    if (endpoint & LIBUSB_ENDPOINT_IN) {
        return bulkIn(bench, channel, packetSize(handle->dev), data, length, moved);
    }
    return bulkOut(bench, channel, data, length, moved);
}

// FTDI's vendor requests; wIndex's low byte names the channel (1 = A, 0 on single-channel
// chips). Returns the bytes moved or a libusb error.
int vendorRequest(SimBench& bench, libusb_device_handle* handle, std::uint8_t requestType,
                  std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  unsigned char* data, std::uint16_t length) {
    if (request < sizeof SioNames / sizeof *SioNames && SioNames[request]) {
        bench.records().countCall(SioNames[request]);
    }
    const int port = std::max(1, index & 0xFF) - 1;
    FT_HANDLE channel = channelHandle(handle, port);
    if (!channel) {
        return LIBUSB_ERROR_PIPE;  // the adapter stalls a request for an unclaimed channel
    }
    const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    FaceState& face = state();
    switch (request) {
        case 0:  // SIO_RESET: reset the port (0), purge the host-bound queue (2), outbound (1)
            if (bench.plain(channel) != FT_OK) {
                return LIBUSB_ERROR_IO;
            }
            if (value == 0 || value == 2) {
                bench.purge(channel, FT_PURGE_RX);
            }
            return 0;
        case 9:  // SIO_SET_LATENCY_TIMER
            if (bench.setLatencyTimer(channel) != FT_OK) {
                return LIBUSB_ERROR_PIPE;
            }
            face.latency[port] = static_cast<std::uint8_t>(value);
            return 0;
        case 10:  // SIO_GET_LATENCY_TIMER
            if (!in || length < 1 || bench.plain(channel) != FT_OK) {
                return LIBUSB_ERROR_PIPE;
            }
            data[0] = face.latency[port] ? face.latency[port] : DefaultLatencyMs;
            return 1;
        case 11:  // SIO_SET_BITMODE: mode in the high byte, pin directions in the low
            return bench.setBitMode(channel, static_cast<UCHAR>(value >> 8)) == FT_OK
                       ? 0
                       : LIBUSB_ERROR_PIPE;
        case 5:  // SIO_POLL_MODEM_STATUS
            if (!in || length < 2 || bench.plain(channel) != FT_OK) {
                return LIBUSB_ERROR_PIPE;
            }
            std::memcpy(data, ModemStatus, 2);
            return 2;
        case 12: {  // SIO_READ_PINS: the low pin byte as the engine drives it
            if (!in || length < 1 || bench.plain(channel) != FT_OK) {
                return LIBUSB_ERROR_PIPE;
            }
            const int pins = bench.lowPins(listedIndex(bench, handle->dev->channels[port]));
            data[0] = static_cast<unsigned char>(pins < 0 ? 0xFF : pins & 0xFF);
            return 1;
        }
        case 1:  // modem control, flow control, baud rate, data characteristics, event and
        case 2:  // error characters: a live channel takes them; MPSSE does not use them
        case 3:
        case 4:
        case 6:
        case 7:
            return bench.plain(channel) == FT_OK ? 0 : LIBUSB_ERROR_IO;
        default:
            return LIBUSB_ERROR_PIPE;  // EEPROM and the rest are not modelled
    }
}

// A standard GET_DESCRIPTOR(STRING) request: the language list (index 0) or a string.
int stringRequest(SimBench& bench, libusb_device_handle* handle, std::uint16_t value,
                  unsigned char* data, std::uint16_t length) {
    const int stringIndex = value & 0xFF;
    if (stringIndex != 0 && bench.fault(Fault::StringFail) == stringIndex) {
        return LIBUSB_ERROR_PIPE;
    }
    std::vector<unsigned char> desc;
    if (stringIndex == 0) {
        desc = {4, LIBUSB_DT_STRING, 0x09, 0x04};  // US English
    } else {
        const SimUsbDevice& usb = handle->dev->usb;
        const std::string* text = stringIndex == 1                          ? nullptr
                                  : stringIndex == 2                        ? &usb.product
                                  : stringIndex == 3 && !usb.serial.empty() ? &usb.serial
                                                                            : nullptr;
        const std::string manufacturer = Manufacturer;
        if (stringIndex == 1) {
            text = &manufacturer;
        }
        if (!text) {
            return LIBUSB_ERROR_PIPE;
        }
        const std::size_t chars = std::min<std::size_t>(text->size(), 126);
        desc = {static_cast<unsigned char>(2 + 2 * chars), LIBUSB_DT_STRING};
        for (std::size_t i = 0; i < chars; ++i) {
            desc.push_back(static_cast<unsigned char>((*text)[i]));
            desc.push_back(0);
        }
    }
    const std::size_t n = std::min<std::size_t>(desc.size(), length);
    std::memcpy(data, desc.data(), n);
    return static_cast<int>(n);
}

void completeTransfer(libusb_transfer* transfer, int result) {
    switch (result) {
        case LIBUSB_SUCCESS:
            transfer->status = LIBUSB_TRANSFER_COMPLETED;
            break;
        case LIBUSB_ERROR_TIMEOUT:
            transfer->status = LIBUSB_TRANSFER_TIMED_OUT;
            break;
        case LIBUSB_ERROR_NO_DEVICE:
            transfer->status = LIBUSB_TRANSFER_NO_DEVICE;
            break;
        default:
            transfer->status = LIBUSB_TRANSFER_ERROR;
            break;
    }
    const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
    if (transfer->callback) {
        transfer->callback(transfer);
    }
    if (freeIt) {
        libusb_free_transfer(transfer);
    }
}

// Runs the transfers submitted before this call; those their callbacks submit wait for the
// next one, as the next USB frame would.
int runSubmitted(libusb_context* ctx, int* completed) {
    std::vector<libusb_transfer*> due;
    due.swap(ctx->submitted);
    for (libusb_transfer* transfer : due) {
        if (completed && *completed) {
            ctx->submitted.push_back(transfer);
            continue;
        }
        transfer->actual_length = 0;
        int result = LIBUSB_ERROR_NOT_SUPPORTED;
        if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK) {
            result = bulk(transfer->dev_handle, transfer->endpoint, transfer->buffer,
                          transfer->length, &transfer->actual_length);
        }
        completeTransfer(transfer, result);
    }
    return LIBUSB_SUCCESS;
}

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    enter("libusb_init");
    if (ctx) {
        *ctx = new libusb_context;
    }
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
    enter("libusb_exit");
    if (ctx && ctx != &defaultContext) {
        delete ctx;
    }
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    SimBench& bench = enter("libusb_get_device_list");
    if (!list) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    DWORD listed = 0;
    if (bench.listDevices(&listed, nullptr, FT_LIST_NUMBER_ONLY) != FT_OK) {
        *list = nullptr;
        return LIBUSB_ERROR_IO;  // list_status: the bus cannot be enumerated
    }
    // Grouped with the unplugged channels, so that a device with one channel gone is gone
    // whole, as it is on the USB.
    const std::vector<SimDevice*> every = bench.all();
    std::vector<libusb_device*> found;
    std::uint8_t address = 1;
    for (const SimUsbDevice& usb : SimUsbDevice::group(every)) {
        ++address;
        auto* dev = new libusb_device{bench.generation(), usb, {}, {}, 1, address};
        for (int index : usb.channels) {
            SimDevice* channel = index < 0 ? nullptr : every[static_cast<std::size_t>(index)];
            dev->channels.push_back(channel);
            dev->replugs.push_back(channel ? channel->replugs : 0);
        }
        if (gone(bench, dev) || bench.fault(Fault::NoDevice)) {
            delete dev;
            continue;
        }
        found.push_back(dev);
    }
    auto** out = new libusb_device*[found.size() + 1];
    std::copy(found.begin(), found.end(), out);
    out[found.size()] = nullptr;
    *list = out;
    return static_cast<ssize_t>(found.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
    enter("libusb_free_device_list");
    if (!list) {
        return;
    }
    if (unrefDevices) {
        for (libusb_device** dev = list; *dev; ++dev) {
            libusb_unref_device(*dev);
        }
    }
    delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) {
    enter("libusb_ref_device");
    if (dev) {
        ++dev->refs;
    }
    return dev;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* dev) {
    enter("libusb_unref_device");
    if (dev && --dev->refs == 0) {
        delete dev;
    }
}

// Kept by libusb from the enumeration, so it answers for a device that is gone as well.
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev, libusb_device_descriptor* desc) {
    enter("libusb_get_device_descriptor");
    if (!dev || !desc) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = dev->usb.type == 4 ? 0x0110 : 0x0200;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = static_cast<std::uint16_t>(dev->usb.id >> 16);
    desc->idProduct = static_cast<std::uint16_t>(dev->usb.id);
    desc->bcdDevice = dev->usb.bcdDevice();
    desc->iManufacturer = 1;
    desc->iProduct = 2;
    desc->iSerialNumber = dev->usb.serial.empty() ? 0 : 3;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

// One configuration (value 1): an interface per channel, each with a bulk-in and a bulk-out
// endpoint of the chip's packet size.
int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* dev, uint8_t configIndex,
                                             libusb_config_descriptor** config) {
    enter("libusb_get_config_descriptor");
    if (!dev || !config) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (configIndex != 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const int count = interfaceCount(dev);
    auto* desc = new libusb_config_descriptor{};
    desc->bLength = LIBUSB_DT_CONFIG_SIZE;
    desc->bDescriptorType = LIBUSB_DT_CONFIG;
    desc->wTotalLength = static_cast<std::uint16_t>(9 + count * (9 + 2 * 7));
    desc->bNumInterfaces = static_cast<std::uint8_t>(count);
    desc->bConfigurationValue = 1;
    desc->bmAttributes = 0x80;
    desc->MaxPower = 45;  // 90 mA
    auto* interfaces = new libusb_interface[static_cast<std::size_t>(count)];
    for (int i = 0; i < count; ++i) {
        auto* alt = new libusb_interface_descriptor{};
        alt->bLength = LIBUSB_DT_INTERFACE_SIZE;
        alt->bDescriptorType = LIBUSB_DT_INTERFACE;
        alt->bInterfaceNumber = static_cast<std::uint8_t>(i);
        alt->bNumEndpoints = 2;
        alt->bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
        alt->bInterfaceSubClass = 0xFF;
        alt->bInterfaceProtocol = 0xFF;
        alt->iInterface = 2;
        auto* endpoints = new libusb_endpoint_descriptor[2]{};
        for (int e = 0; e < 2; ++e) {
            endpoints[e].bLength = LIBUSB_DT_ENDPOINT_SIZE;
            endpoints[e].bDescriptorType = LIBUSB_DT_ENDPOINT;
            endpoints[e].bEndpointAddress =
                static_cast<std::uint8_t>(e == 0 ? 0x81 + 2 * i : 0x02 + 2 * i);
            endpoints[e].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
            endpoints[e].wMaxPacketSize = packetSize(dev);
        }
        alt->endpoint = endpoints;
        interfaces[i].altsetting = alt;
        interfaces[i].num_altsetting = 1;
    }
    desc->interface = interfaces;
    *config = desc;
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor* config) {
    enter("libusb_free_config_descriptor");
    if (!config) {
        return;
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        delete[] config->interface[i].altsetting->endpoint;
        delete config->interface[i].altsetting;
    }
    delete[] config->interface;
    delete config;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) {
    enter("libusb_get_bus_number");
    return dev ? 1 : 0;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
    enter("libusb_get_device_address");
    return dev ? dev->address : 0;
}

int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    SimBench& bench = enter("libusb_open");
    if (!dev || !handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    ++dev->refs;
    bench.records().countCall("usb_handle_open");
    *handle = new libusb_device_handle{
        dev, std::vector<FT_HANDLE>(static_cast<std::size_t>(interfaceCount(dev)), nullptr)};
    return LIBUSB_SUCCESS;
}

// Closing a handle gives up its interfaces, as the kernel does when the file is closed.
void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    SimBench& bench = enter("libusb_close");
    if (!handle) {
        return;
    }
    bench.records().countCall("usb_handle_close");
    if (handle->dev->generation == bench.generation()) {
        for (std::size_t i = 0; i < handle->claimed.size(); ++i) {
            if (handle->claimed[i]) {
                bench.close(handle->claimed[i]);
                if (handle->autoDetach) {
                    state().detached.erase(handle->dev->channels[i]);
                }
            }
        }
    }
    libusb_device* dev = handle->dev;
    delete handle;
    if (--dev->refs == 0) {
        delete dev;
    }
}

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    enter("libusb_get_device");
    return handle ? handle->dev : nullptr;
}

int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* handle, int* config) {
    SimBench& bench = enter("libusb_get_configuration");
    if (!handle || !config) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    *config = 1;  // the kernel configured it when it was plugged in
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int config) {
    SimBench& bench = enter("libusb_set_configuration");
    if (!handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    return config == 1 || config == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_kernel_driver_active");
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const SimDevice* channel = handle->dev->channels[static_cast<std::size_t>(interfaceNumber)];
    return channel && kernelDriverBound(bench, channel) ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_detach_kernel_driver");
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const SimDevice* channel = handle->dev->channels[static_cast<std::size_t>(interfaceNumber)];
    if (!channel || !kernelDriverBound(bench, channel)) {
        return LIBUSB_ERROR_NOT_FOUND;  // no driver to detach
    }
    state().detached.insert(channel);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_attach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_attach_kernel_driver");
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (handle->claimed[static_cast<std::size_t>(interfaceNumber)]) {
        return LIBUSB_ERROR_BUSY;
    }
    state().detached.erase(handle->dev->channels[static_cast<std::size_t>(interfaceNumber)]);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* handle, int enable) {
    enter("libusb_set_auto_detach_kernel_driver");
    if (!handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    handle->autoDetach = enable != 0;
    return LIBUSB_SUCCESS;
}

// Claiming an interface is what opens the channel on the bench.
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_claim_interface");
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const auto number = static_cast<std::size_t>(interfaceNumber);
    if (handle->claimed[number]) {
        return LIBUSB_SUCCESS;
    }
    const SimDevice* channel = handle->dev->channels[number];
    const int index = channel ? listedIndex(bench, channel) : -1;
    if (index < 0 || bench.fault(Fault::InterfaceBusy)) {
        return LIBUSB_ERROR_BUSY;  // a channel the bench does not list is another's
    }
    if (kernelDriverBound(bench, channel)) {
        if (!handle->autoDetach) {
            return LIBUSB_ERROR_BUSY;
        }
        state().detached.insert(channel);
    }
    FT_HANDLE opened = nullptr;
    if (bench.open(index, &opened) != FT_OK) {
        return LIBUSB_ERROR_BUSY;  // busy, or opened through another handle
    }
    handle->claimed[number] = opened;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_release_interface");
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const auto number = static_cast<std::size_t>(interfaceNumber);
    if (!handle->claimed[number]) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    const bool wasGone = gone(bench, handle->dev);
    if (handle->dev->generation == bench.generation()) {
        bench.close(handle->claimed[number]);
    }
    handle->claimed[number] = nullptr;
    if (handle->autoDetach) {
        state().detached.erase(handle->dev->channels[number]);
    }
    return wasGone ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t requestType,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length, unsigned int) {
    SimBench& bench = enter("libusb_control_transfer");
    if (!handle || (!data && length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const std::uint8_t kind = requestType & (0x03 << 5);
    if (kind == LIBUSB_REQUEST_TYPE_VENDOR) {
        return vendorRequest(bench, handle, requestType, request, value, index, data, length);
    }
    if (kind == LIBUSB_REQUEST_TYPE_STANDARD && request == LIBUSB_REQUEST_GET_DESCRIPTOR &&
        (value >> 8) == LIBUSB_DT_STRING && (requestType & LIBUSB_ENDPOINT_IN)) {
        return stringRequest(bench, handle, value, data, length);
    }
    return LIBUSB_ERROR_PIPE;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t descIndex,
                                                   unsigned char* data, int length) {
    SimBench& bench = enter("libusb_get_string_descriptor_ascii");
    if (!handle || descIndex == 0) {
        return LIBUSB_ERROR_INVALID_PARAM;  // index 0 is the language list, not a string
    }
    if (gone(bench, handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    unsigned char desc[255];
    const int n =
        stringRequest(bench, handle, static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | descIndex),
                      desc, sizeof desc);
    if (n < 0) {
        return n;
    }
    int out = 0;
    for (int i = 2; i + 1 < n && out < length - 1; i += 2) {
        const unsigned wide = desc[i] | desc[i + 1] << 8;
        data[out++] = static_cast<unsigned char>(wide < 0x80 ? wide : '?');
    }
    if (length > 0) {
        data[out] = '\0';
    }
    return out;
}

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int) {
    enter("libusb_bulk_transfer");
    int moved = 0;
    const int result =
        handle ? bulk(handle, endpoint, data, length, &moved) : LIBUSB_ERROR_INVALID_PARAM;
    if (transferred) {
        *transferred = moved;
    }
    return result;
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
    enter("libusb_alloc_transfer");
    if (isoPackets < 0) {
        return nullptr;
    }
    const std::size_t size = sizeof(libusb_transfer) + sizeof(libusb_iso_packet_descriptor) *
                                                           static_cast<std::size_t>(isoPackets);
    void* memory = std::calloc(1, size);
    return static_cast<libusb_transfer*>(memory);
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
    enter("libusb_free_transfer");
    if (!transfer) {
        return;
    }
    if (transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) {
        std::free(transfer->buffer);
    }
    std::free(transfer);
}

// Transfers wait for the event handling of the context of the libusb_init they came from;
// there is one list per process here, which is the same for a single host.
int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
    SimBench& bench = enter("libusb_submit_transfer");
    if (!transfer || !transfer->dev_handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (gone(bench, transfer->dev_handle->dev)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    std::vector<libusb_transfer*>& queue = defaultContext.submitted;
    if (std::find(queue.begin(), queue.end(), transfer) != queue.end()) {
        return LIBUSB_ERROR_BUSY;
    }
    queue.push_back(transfer);
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
    enter("libusb_cancel_transfer");
    std::vector<libusb_transfer*>& queue = defaultContext.submitted;
    const auto found = std::find(queue.begin(), queue.end(), transfer);
    if (found == queue.end()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    queue.erase(found);
    transfer->status = LIBUSB_TRANSFER_CANCELLED;
    transfer->actual_length = 0;
    const bool freeIt = (transfer->flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0;
    if (transfer->callback) {
        transfer->callback(transfer);
    }
    if (freeIt) {
        libusb_free_transfer(transfer);
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context*, timeval*, int* completed) {
    enter("libusb_handle_events_timeout_completed");
    return runSubmitted(&defaultContext, completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context*, timeval*) {
    enter("libusb_handle_events_timeout");
    return runSubmitted(&defaultContext, nullptr);
}

int LIBUSB_CALL libusb_handle_events(libusb_context*) {
    enter("libusb_handle_events");
    return runSubmitted(&defaultContext, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context*, int* completed) {
    enter("libusb_handle_events_completed");
    return runSubmitted(&defaultContext, completed);
}

const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
        case LIBUSB_SUCCESS:
            return "LIBUSB_SUCCESS";
        case LIBUSB_ERROR_IO:
            return "LIBUSB_ERROR_IO";
        case LIBUSB_ERROR_INVALID_PARAM:
            return "LIBUSB_ERROR_INVALID_PARAM";
        case LIBUSB_ERROR_NO_DEVICE:
            return "LIBUSB_ERROR_NO_DEVICE";
        case LIBUSB_ERROR_NOT_FOUND:
            return "LIBUSB_ERROR_NOT_FOUND";
        case LIBUSB_ERROR_BUSY:
            return "LIBUSB_ERROR_BUSY";
        case LIBUSB_ERROR_TIMEOUT:
            return "LIBUSB_ERROR_TIMEOUT";
        case LIBUSB_ERROR_PIPE:
            return "LIBUSB_ERROR_PIPE";
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}

}  // extern "C"

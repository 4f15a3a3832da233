// The exported libusb-1.0 functions: the bench's adapters as USB devices, for an unchanged
// libftdi1, pyusb or libsigrok to drive. The channels, faults, trace and records are the
// bench's, so a claimed interface traces "open <index> <description>" as FT_Open does. Each
// call is counted under its own name, and besides under "usb_bulk_out", "usb_bulk_in",
// "usb_latency_timer", "sio_<request>", and "usb_handle_open" and "usb_handle_close" for each
// handle opened and closed. The control requests are in usb_requests.cpp, the transfers in
// usb_transfers.cpp.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/usb_face.h"

using namespace usbface;

namespace {

// The configuration descriptor as the device sends it, in libusb's structs: one setting per
// interface, no extra bytes.
libusb_config_descriptor* parseConfiguration(const std::vector<unsigned char>& bytes) {
    auto* desc = new libusb_config_descriptor{};
    desc->bLength = bytes[0];
    desc->bDescriptorType = bytes[1];
    desc->wTotalLength = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    desc->bNumInterfaces = bytes[4];
    desc->bConfigurationValue = bytes[5];
    desc->iConfiguration = bytes[6];
    desc->bmAttributes = bytes[7];
    desc->MaxPower = bytes[8];
    auto* interfaces = new libusb_interface[desc->bNumInterfaces]{};
    std::size_t at = bytes[0];
    for (int i = 0; i < desc->bNumInterfaces; ++i) {
        auto* alt = new libusb_interface_descriptor{};
        const unsigned char* d = &bytes[at];
        *alt = {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], nullptr, nullptr, 0};
        at += d[0];
        auto* endpoints = new libusb_endpoint_descriptor[alt->bNumEndpoints]{};
        for (int e = 0; e < alt->bNumEndpoints; ++e) {
            const unsigned char* p = &bytes[at];
            endpoints[e] = {p[0], p[1], p[2], p[3],    static_cast<std::uint16_t>(p[4] | p[5] << 8),
                            p[6], 0,    0,    nullptr, 0};
            at += p[0];
        }
        alt->endpoint = endpoints;
        interfaces[i].altsetting = alt;
        interfaces[i].num_altsetting = 1;
    }
    desc->interface = interfaces;
    return desc;
}

// An open handle on a device that is still there, or the error that says why not.
int live(SimBench& bench, libusb_device_handle* handle) {
    if (!handle) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    return gone(bench, handle->dev) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
}

// An endpoint's wMaxPacketSize, or the error for a device or endpoint that is not there.
int maxPacketSize(libusb_device* dev, unsigned char endpoint) {
    if (!dev) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    return endpointInterface(dev, endpoint) < 0 ? static_cast<int>(LIBUSB_ERROR_NOT_FOUND)
                                                : dev->usb.bulkPacketSize();
}

// An interface of a device that is still there: LIBUSB_SUCCESS, or the error that says why not.
int interfaceThere(SimBench& bench, libusb_device_handle* handle, int interfaceNumber) {
    if (!handle || interfaceNumber < 0 || interfaceNumber >= interfaceCount(handle->dev)) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    return gone(bench, handle->dev) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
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
    delete ctx;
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
    dev->usb.fillDeviceDescriptor(desc);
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
    *config = parseConfiguration(configurationBytes(dev, false));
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
                bench.close(handle->claimed[i], false);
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
    if (const int status = interfaceThere(bench, handle, interfaceNumber);
        status != LIBUSB_SUCCESS) {
        return status;
    }
    const SimDevice* channel = handle->dev->channels[static_cast<std::size_t>(interfaceNumber)];
    return channel && kernelDriverBound(bench, channel) ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
    SimBench& bench = enter("libusb_detach_kernel_driver");
    if (const int status = interfaceThere(bench, handle, interfaceNumber);
        status != LIBUSB_SUCCESS) {
        return status;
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
    if (const int status = interfaceThere(bench, handle, interfaceNumber);
        status != LIBUSB_SUCCESS) {
        return status;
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
    if (const int status = interfaceThere(bench, handle, interfaceNumber);
        status != LIBUSB_SUCCESS) {
        return status;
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
    if (bench.open(index, &opened, false) != FT_OK) {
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
        bench.close(handle->claimed[number], false);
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
    return controlRequest(bench, handle, requestType, request, value, index, data, length);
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
    const int n = controlRequest(bench, handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                 static_cast<std::uint16_t>(LIBUSB_DT_STRING << 8 | descIndex),
                                 0x0409, desc, sizeof desc);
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

// The device has no alternate settings: setting 0 of a claimed interface is the one there is.
int LIBUSB_CALL libusb_set_interface_alt_setting(libusb_device_handle* handle, int interfaceNumber,
                                                 int alternateSetting) {
    SimBench& bench = enter("libusb_set_interface_alt_setting");
    if (const int status = live(bench, handle); status != LIBUSB_SUCCESS) {
        return status;
    }
    return claimedChannel(handle, interfaceNumber) && alternateSetting == 0
               ? LIBUSB_SUCCESS
               : LIBUSB_ERROR_NOT_FOUND;
}

// Nothing is ever halted; clearing an endpoint's halt resets its data toggle only.
int LIBUSB_CALL libusb_clear_halt(libusb_device_handle* handle, unsigned char endpoint) {
    SimBench& bench = enter("libusb_clear_halt");
    if (const int status = live(bench, handle); status != LIBUSB_SUCCESS) {
        return status;
    }
    return endpointInterface(handle->dev, endpoint) < 0 ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_SUCCESS;
}

// A USB reset puts every channel back as it powers up (engine reset, queues empty, latency
// timer 16 ms); the descriptors stay the same, so libusb keeps the handle and its claims.
int LIBUSB_CALL libusb_reset_device(libusb_device_handle* handle) {
    SimBench& bench = enter("libusb_reset_device");
    if (const int status = live(bench, handle); status != LIBUSB_SUCCESS) {
        return status;
    }
    for (SimDevice* channel : handle->dev->channels) {
        if (channel) {
            channel->engine.reset();
            channel->dropReplies();
            channel->latencyTimerMs = SimDevice::PowerUpLatencyTimerMs;
        }
    }
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_max_packet_size(libusb_device* dev, unsigned char endpoint) {
    enter("libusb_get_max_packet_size");
    return maxPacketSize(dev, endpoint);
}

// For a bulk endpoint libusb gives its wMaxPacketSize.
int LIBUSB_CALL libusb_get_max_iso_packet_size(libusb_device* dev, unsigned char endpoint) {
    enter("libusb_get_max_iso_packet_size");
    return maxPacketSize(dev, endpoint);
}

int LIBUSB_CALL libusb_get_device_speed(libusb_device* dev) {
    enter("libusb_get_device_speed");
    if (!dev) {
        return LIBUSB_SPEED_UNKNOWN;
    }
    return dev->usb.highSpeed() ? LIBUSB_SPEED_HIGH : LIBUSB_SPEED_FULL;
}

// Every device is on a port of the root hub, which libusb lists as no device of its own here.
libusb_device* LIBUSB_CALL libusb_get_parent(libusb_device*) {
    enter("libusb_get_parent");
    return nullptr;
}

uint8_t LIBUSB_CALL libusb_get_port_number(libusb_device* dev) {
    enter("libusb_get_port_number");
    return dev ? dev->address : 0;
}

int LIBUSB_CALL libusb_get_port_numbers(libusb_device* dev, uint8_t* ports, int length) {
    enter("libusb_get_port_numbers");
    if (!dev || !ports) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (length < 1) {
        return LIBUSB_ERROR_OVERFLOW;
    }
    ports[0] = dev->address;
    return 1;
}

int LIBUSB_CALL libusb_has_capability(uint32_t capability) {
    enter("libusb_has_capability");
    return capability == LIBUSB_CAP_HAS_CAPABILITY ||
                   capability == LIBUSB_CAP_SUPPORTS_DETACH_KERNEL_DRIVER
               ? 1
               : 0;  // no hot-plug, no HID access
}

const libusb_version* LIBUSB_CALL libusb_get_version(void) {
    enter("libusb_get_version");
    static const libusb_version version = {1,  ModelledMinor,       ModelledMicro, ModelledNano,
                                           "", "http://libusb.info"};
    return &version;
}

// Logging is the host's business here: the level is taken and nothing is logged.
void LIBUSB_CALL libusb_set_debug(libusb_context*, int) {
    enter("libusb_set_debug");
}

int LIBUSB_CALL libusb_set_option(libusb_context*, enum libusb_option option, ...) {
    enter("libusb_set_option");
    return option == LIBUSB_OPTION_LOG_LEVEL ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_SUPPORTED;
}

namespace {

struct ErrorText {
    int code;
    const char* name;
    const char* text;
};

// libusb's names and English texts of its error codes.
constexpr ErrorText Errors[] = {
    {LIBUSB_SUCCESS, "LIBUSB_SUCCESS", "Success"},
    {LIBUSB_ERROR_IO, "LIBUSB_ERROR_IO", "Input/Output Error"},
    {LIBUSB_ERROR_INVALID_PARAM, "LIBUSB_ERROR_INVALID_PARAM", "Invalid parameter"},
    {LIBUSB_ERROR_ACCESS, "LIBUSB_ERROR_ACCESS", "Access denied (insufficient permissions)"},
    {LIBUSB_ERROR_NO_DEVICE, "LIBUSB_ERROR_NO_DEVICE",
     "No such device (it may have been disconnected)"},
    {LIBUSB_ERROR_NOT_FOUND, "LIBUSB_ERROR_NOT_FOUND", "Entity not found"},
    {LIBUSB_ERROR_BUSY, "LIBUSB_ERROR_BUSY", "Resource busy"},
    {LIBUSB_ERROR_TIMEOUT, "LIBUSB_ERROR_TIMEOUT", "Operation timed out"},
    {LIBUSB_ERROR_OVERFLOW, "LIBUSB_ERROR_OVERFLOW", "Overflow"},
    {LIBUSB_ERROR_PIPE, "LIBUSB_ERROR_PIPE", "Pipe error"},
    {LIBUSB_ERROR_INTERRUPTED, "LIBUSB_ERROR_INTERRUPTED",
     "System call interrupted (perhaps due to signal)"},
    {LIBUSB_ERROR_NO_MEM, "LIBUSB_ERROR_NO_MEM", "Insufficient memory"},
    {LIBUSB_ERROR_NOT_SUPPORTED, "LIBUSB_ERROR_NOT_SUPPORTED",
     "Operation not supported or unimplemented on this platform"},
    {LIBUSB_ERROR_OTHER, "LIBUSB_ERROR_OTHER", "Other error"},
};

const ErrorText* findError(int code) {
    for (const ErrorText& error : Errors) {
        if (error.code == code) {
            return &error;
        }
    }
    return nullptr;
}

}  // namespace

const char* LIBUSB_CALL libusb_error_name(int code) {
    const ErrorText* error = findError(code);
    return error ? error->name : "**UNKNOWN**";
}

const char* LIBUSB_CALL libusb_strerror(int code) {
    const ErrorText* error = findError(code);
    return error ? error->text : "Unknown error";
}

}  // extern "C"

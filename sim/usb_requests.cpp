// Control requests on endpoint 0: the standard ones every USB device answers (USB 2.0,
// chapter 9) and FTDI's vendor requests (AN232B-04, the SIO requests). The device cannot see
// whether the host claimed an interface, so the vendor requests act on the channel whether or
// not it is claimed.
#include <algorithm>
#include <cstring>
#include <string>

#include "sim/usb_face.h"

namespace usbface {
namespace {

const char* const Manufacturer = "FTDI";
// Descriptor types of a high-speed device that libusb's header does not name.
constexpr unsigned char DeviceQualifier = 6;
constexpr unsigned char OtherSpeedConfiguration = 7;

// FTDI's vendor requests (SIO_*), by request number.
const char* const SioNames[] = {
    "sio_reset",    "sio_modem_ctrl",        "sio_set_flow_ctrl",     "sio_set_baud_rate",
    "sio_set_data", "sio_poll_modem_status", "sio_set_event_char",    "sio_set_error_char",
    nullptr,        "sio_set_latency_timer", "sio_get_latency_timer", "sio_set_bitmode",
    "sio_read_pins"};

void put16(std::vector<unsigned char>* out, std::uint16_t value) {
    out->push_back(static_cast<unsigned char>(value & 0xFF));
    out->push_back(static_cast<unsigned char>(value >> 8));
}

// What a request of length bytes gets of a descriptor: its front.
int answer(const std::vector<unsigned char>& bytes, unsigned char* data, std::uint16_t length) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), length);
    if (n > 0) {
        std::memcpy(data, bytes.data(), n);
    }
    return static_cast<int>(n);
}

std::vector<unsigned char> deviceBytes(const libusb_device* dev) {
    libusb_device_descriptor desc;
    dev->usb.fillDeviceDescriptor(&desc);
    std::vector<unsigned char> out;
    out.reserve(desc.bLength);
    out.push_back(desc.bLength);
    out.push_back(desc.bDescriptorType);
    put16(&out, desc.bcdUSB);
    out.insert(out.end(), {desc.bDeviceClass, desc.bDeviceSubClass, desc.bDeviceProtocol,
                           desc.bMaxPacketSize0});
    put16(&out, desc.idVendor);
    put16(&out, desc.idProduct);
    put16(&out, desc.bcdDevice);
    out.insert(out.end(),
               {desc.iManufacturer, desc.iProduct, desc.iSerialNumber, desc.bNumConfigurations});
    return out;
}

// What a high-speed device would be at full speed: the device qualifier.
std::vector<unsigned char> qualifierBytes(const libusb_device* dev) {
    const std::vector<unsigned char> device = deviceBytes(dev);
    return {10,        DeviceQualifier, device[2], device[3],  device[4],
            device[5], device[6],       device[7], device[17], 0};
}

// The language list (index 0) or a string, empty where the device has none.
std::vector<unsigned char> stringBytes(const libusb_device* dev, int stringIndex) {
    if (stringIndex == 0) {
        return {4, LIBUSB_DT_STRING, 0x09, 0x04};  // US English
    }
    const SimUsbDevice& usb = dev->usb;
    const std::string text = stringIndex == 1   ? Manufacturer
                             : stringIndex == 2 ? usb.product
                             : stringIndex == 3 ? usb.serial
                                                : std::string();
    if (text.empty()) {
        return {};
    }
    const std::size_t chars = std::min<std::size_t>(text.size(), 126);
    std::vector<unsigned char> out = {static_cast<unsigned char>(2 + 2 * chars), LIBUSB_DT_STRING};
    for (std::size_t i = 0; i < chars; ++i) {
        put16(&out, static_cast<unsigned char>(text[i]));
    }
    return out;
}

int descriptorRequest(SimBench& bench, const libusb_device* dev, std::uint16_t value,
                      unsigned char* data, std::uint16_t length) {
    const int index = value & 0xFF;
    const bool highSpeed = dev->usb.highSpeed();
    switch (value >> 8) {
        case LIBUSB_DT_DEVICE:
            return answer(deviceBytes(dev), data, length);
        case LIBUSB_DT_CONFIG:
            return index == 0 ? answer(configurationBytes(dev, false), data, length)
                              : LIBUSB_ERROR_PIPE;
        case LIBUSB_DT_STRING: {
            if (index != 0 && bench.fault(Fault::StringFail) == index) {
                return LIBUSB_ERROR_PIPE;
            }
            const std::vector<unsigned char> bytes = stringBytes(dev, index);
            return bytes.empty() ? LIBUSB_ERROR_PIPE : answer(bytes, data, length);
        }
        case DeviceQualifier:
            return highSpeed ? answer(qualifierBytes(dev), data, length) : LIBUSB_ERROR_PIPE;
        case OtherSpeedConfiguration:
            return highSpeed && index == 0 ? answer(configurationBytes(dev, true), data, length)
                                           : LIBUSB_ERROR_PIPE;
        default:
            return LIBUSB_ERROR_PIPE;
    }
}

// Requests to the device, an interface or an endpoint, as chapter 9 gives them for a bus-powered
// device without remote wake-up, with one configuration and no alternate settings.
int standardRequest(SimBench& bench, const libusb_device* dev, std::uint8_t requestType,
                    std::uint8_t request, std::uint16_t value, std::uint16_t index,
                    unsigned char* data, std::uint16_t length) {
    const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    const int recipient = requestType & 0x1F;
    const bool target =
        recipient == LIBUSB_RECIPIENT_DEVICE ||
        (recipient == LIBUSB_RECIPIENT_INTERFACE && (index & 0xFF) < interfaceCount(dev)) ||
        (recipient == LIBUSB_RECIPIENT_ENDPOINT &&
         ((index & 0x7F) == 0 || endpointInterface(dev, static_cast<unsigned char>(index)) >= 0));
    if (!target) {
        return LIBUSB_ERROR_PIPE;
    }
    switch (request) {
        case LIBUSB_REQUEST_GET_STATUS:  // no self power, no wake-up, no halted endpoint
            return in ? answer({0, 0}, data, length) : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_CLEAR_FEATURE:  // an endpoint's halt; nothing is ever halted
            return !in && recipient == LIBUSB_RECIPIENT_ENDPOINT ? 0 : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_GET_DESCRIPTOR:
            return in && recipient == LIBUSB_RECIPIENT_DEVICE
                       ? descriptorRequest(bench, dev, value, data, length)
                       : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_GET_CONFIGURATION:
            return in && recipient == LIBUSB_RECIPIENT_DEVICE ? answer({1}, data, length)
                                                              : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_SET_CONFIGURATION:
            return !in && recipient == LIBUSB_RECIPIENT_DEVICE && value == 1 ? 0
                                                                             : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_GET_INTERFACE:
            return in && recipient == LIBUSB_RECIPIENT_INTERFACE ? answer({0}, data, length)
                                                                 : LIBUSB_ERROR_PIPE;
        case LIBUSB_REQUEST_SET_INTERFACE:
            return !in && recipient == LIBUSB_RECIPIENT_INTERFACE && value == 0 ? 0
                                                                                : LIBUSB_ERROR_PIPE;
        default:
            return LIBUSB_ERROR_PIPE;  // SET_ADDRESS is the host controller's, SET_FEATURE unused
    }
}

// FTDI's vendor requests; wIndex's low byte names the channel (1 = A, 0 on single-channel
// chips).
int vendorRequest(SimBench& bench, const libusb_device* dev, std::uint8_t requestType,
                  std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  unsigned char* data, std::uint16_t length) {
    if (request < sizeof SioNames / sizeof *SioNames && SioNames[request]) {
        bench.records().countCall(SioNames[request]);
    }
    const std::size_t port = static_cast<std::size_t>(std::max(1, index & 0xFF) - 1);
    SimDevice* channel = port < dev->channels.size() ? dev->channels[port] : nullptr;
    if (!channel) {
        return LIBUSB_ERROR_PIPE;  // no such channel, or one the bench does not list
    }
    const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    switch (request) {
        case 0:  // SIO_RESET: reset the port (0), purge the host-bound queue (2), outbound (1)
            if (value == 0 || value == 2) {
                channel->dropReplies();
            }
            return 0;
        case 9:  // SIO_SET_LATENCY_TIMER
            if (bench.fault(Fault::LatencyStatus) != 0 || (value & 0xFF) == 0) {
                return LIBUSB_ERROR_PIPE;
            }
            channel->latencyTimerMs = value & 0xFF;
            return 0;
        case 10:  // SIO_GET_LATENCY_TIMER
            return in ? answer({static_cast<unsigned char>(channel->latencyTimerMs)}, data, length)
                      : LIBUSB_ERROR_PIPE;
        case 11:  // SIO_SET_BITMODE: mode in the high byte, pin directions in the low
            return bench.setBitMode(channel, static_cast<UCHAR>(value >> 8)) == FT_OK
                       ? 0
                       : LIBUSB_ERROR_PIPE;
        case 5:  // SIO_POLL_MODEM_STATUS
            return in ? answer({ModemStatus[0], ModemStatus[1]}, data, length) : LIBUSB_ERROR_PIPE;
        case 12:  // SIO_READ_PINS: the levels on the low pins
            return in ? answer({channel->engine.lowPinLevels()}, data, length) : LIBUSB_ERROR_PIPE;
        case 1:  // modem control, flow control, baud rate, data characteristics, event and
        case 2:  // error characters: taken; MPSSE does not use them
        case 3:
        case 4:
        case 6:
        case 7:
            return 0;
        default:
            return LIBUSB_ERROR_PIPE;  // EEPROM and the rest are not modelled
    }
}

}  // namespace

std::vector<unsigned char> configurationBytes(const libusb_device* dev, bool otherSpeed) {
    const int count = interfaceCount(dev);
    const std::uint16_t packet = otherSpeed ? 64 : dev->usb.bulkPacketSize();
    std::vector<unsigned char> out = {
        LIBUSB_DT_CONFIG_SIZE,
        otherSpeed ? OtherSpeedConfiguration : static_cast<unsigned char>(LIBUSB_DT_CONFIG)};
    put16(&out, static_cast<std::uint16_t>(
                    LIBUSB_DT_CONFIG_SIZE +
                    count * (LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE)));
    // One configuration, value 1, no string; bus powered, 90 mA.
    out.insert(out.end(), {static_cast<unsigned char>(count), 1, 0, 0x80, 45});
    for (int i = 0; i < count; ++i) {
        // Vendor-specific, two endpoints, the product string as its name.
        out.insert(out.end(),
                   {LIBUSB_DT_INTERFACE_SIZE, LIBUSB_DT_INTERFACE, static_cast<unsigned char>(i), 0,
                    2, LIBUSB_CLASS_VENDOR_SPEC, 0xFF, 0xFF, 2});
        for (const int endpoint : {0x81 + 2 * i, 0x02 + 2 * i}) {
            out.insert(out.end(),
                       {LIBUSB_DT_ENDPOINT_SIZE, LIBUSB_DT_ENDPOINT,
                        static_cast<unsigned char>(endpoint), LIBUSB_TRANSFER_TYPE_BULK});
            put16(&out, packet);
            out.push_back(0);
        }
    }
    return out;
}

int controlRequest(SimBench& bench, libusb_device_handle* handle, std::uint8_t requestType,
                   std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   unsigned char* data, std::uint16_t length) {
    switch (requestType & (0x03 << 5)) {
        case LIBUSB_REQUEST_TYPE_STANDARD:
            return standardRequest(bench, handle->dev, requestType, request, value, index, data,
                                   length);
        case LIBUSB_REQUEST_TYPE_VENDOR:
            return vendorRequest(bench, handle->dev, requestType, request, value, index, data,
                                 length);
        default:
            return LIBUSB_ERROR_PIPE;  // no class requests: the interfaces are vendor-specific
    }
}

}  // namespace usbface

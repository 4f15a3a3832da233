#ifndef PVSIM_USB_FACE_H
#define PVSIM_USB_FACE_H

// What the parts of the libusb face share: libusb's opaque types as this bench fills them, and
// the helpers every exported call uses. Types come from libusb's own header.
#include <cstdint>
#include <set>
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
    std::uint8_t address;  // also its port on the root hub
};

struct libusb_device_handle {
    libusb_device* dev;
    std::vector<FT_HANDLE> claimed;  // per interface, the bench's open channel
    bool autoDetach = false;
};

namespace usbface {

// The modem status the device sends: CTS, DSR; transmitter empty.
inline constexpr std::uint8_t ModemStatus[2] = {0x31, 0x60};

// The version of libusb-1.0 whose functions this face exports.
constexpr std::uint16_t ModelledMinor = 0;
constexpr std::uint16_t ModelledMicro = 26;
constexpr std::uint16_t ModelledNano = 11724;

struct FaceState {
    unsigned generation = 0;
    std::set<const SimDevice*> detached;  // channels whose kernel driver was detached
};
FaceState& state();

// Every exported call starts here: counted, and past usb_gone_after every device is gone.
SimBench& enter(const char* name);
// A device is gone once the bench was built again or one of its channels was unplugged, even
// if plugged back in since: that is a new device.
bool gone(SimBench& bench, const libusb_device* dev);
// The channel's index in the bench's list of the moment, -1 when it is not listed.
int listedIndex(SimBench& bench, const SimDevice* channel);
bool kernelDriverBound(SimBench& bench, const SimDevice* channel);
int interfaceCount(const libusb_device* dev);
// The interface whose bulk endpoint this is (0x81 + 2n in, 0x02 + 2n out), -1 for none.
int endpointInterface(const libusb_device* dev, unsigned char endpoint);
// The open channel of a claimed interface, nullptr when it is not claimed.
FT_HANDLE claimedChannel(libusb_device_handle* handle, int interfaceNumber);

// Control requests (usb_requests.cpp): the bytes moved or a libusb error.
int controlRequest(SimBench& bench, libusb_device_handle* handle, std::uint8_t requestType,
                   std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   unsigned char* data, std::uint16_t length);
// The configuration descriptor with its interfaces and endpoints, as the device sends it;
// otherSpeed: as it would be at the other speed of a high-speed device.
std::vector<unsigned char> configurationBytes(const libusb_device* dev, bool otherSpeed);

// Bulk transfers (usb_transfers.cpp); timeoutMs 0 waits as long as it takes.
int bulk(libusb_device_handle* handle, unsigned char endpoint, unsigned char* data, int length,
         int* moved, unsigned timeoutMs);
libusb_context& defaultContext();

}  // namespace usbface

#endif

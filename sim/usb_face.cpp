/*
 * Answers what the exported libusb calls ask before they act: whether a device is still there,
 * which interface an endpoint belongs to and which channel is open on it. Bench and face state are
 * process-wide, and the bench's generation number ties them together. A lookup that finds nothing
 * gives -1 or nullptr, for the caller to turn into a libusb error.
 */
#include "sim/usb_face.h"

#include <algorithm>

namespace usbface {

FaceState& state() {
    static FaceState* const face = new FaceState;
    SimBench& bench = SimBench::instance();
    // A rebuilt bench starts with no driver detached, so channel pointers noted under the earlier
    // one cannot match.
    if (face->generation != bench.generation()) {
        *face = FaceState{};
        face->generation = bench.generation();
    }
    return *face;
}

SimBench& enter(const char* name) {
    SimBench& bench = SimBench::instance();
    bench.records().countCall(name);
    if (bench.counts(Fault::UsbGoneAfter, true)) {
        bench.unplugAll();
    }
    return bench;
}

bool gone(SimBench& bench, const libusb_device* dev) {
    // Compared first, so that channel pointers from an earlier bench are not followed.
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

int listedIndex(SimBench& bench, const SimDevice* channel) {
    const std::vector<SimDevice*> list = bench.present();
    const auto found = std::find(list.begin(), list.end(), channel);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

bool kernelDriverBound(SimBench& bench, const SimDevice* channel) {
    return bench.fault(Fault::KernelDriver) != 0 && state().detached.count(channel) == 0;
}

int interfaceCount(const libusb_device* dev) {
    return static_cast<int>(dev->usb.channels.size());
}

int endpointInterface(const libusb_device* dev, unsigned char endpoint) {
    const int number = endpoint & 0x0F;
    const bool in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
    // Odd numbers are IN and even ones OUT: 0x83 gives (3 - 1) / 2 = 1, 0x04 gives (4 - 2) / 2 =
    // 1, and 0x82 is refused.
    if ((endpoint & 0x70) != 0 || number == 0 || (number % 2 == 1) != in) {
        return -1;
    }
    const int interfaceNumber = (number - (in ? 1 : 2)) / 2;
    return interfaceNumber < interfaceCount(dev) ? interfaceNumber : -1;
}

FT_HANDLE claimedChannel(libusb_device_handle* handle, int interfaceNumber) {
    // Takes the -1 of endpointInterface too, so callers may pass its result unchecked.
    if (interfaceNumber < 0 || interfaceNumber >= static_cast<int>(handle->claimed.size())) {
        return nullptr;
    }
    return handle->claimed[static_cast<std::size_t>(interfaceNumber)];
}

}  // namespace usbface

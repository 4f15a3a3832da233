/*
 * Turns the bench's flat list of channels into USB devices in one pass. Each description is split
 * into product and channel letter, then compared with the device built last, so a chip's channels
 * merge only when they are adjacent and in rising letter order. The devices store positions in the
 * list passed in, which go stale when that list changes.
 */
#include "sim/sim_usb_device.h"

#include "sim/sim_device.h"

namespace {

int channelCount(unsigned type) {
    switch (type) {
        case 4:
        case 6:
            return 2;
        case 7:
            return 4;
        default:
            return 1;
    }
}

}  // namespace

// FTDI's release numbers, which tell the chip: FT2232C/D, FT2232H, FT4232H, FT232H.
std::uint16_t SimUsbDevice::bcdDevice() const {
    switch (type) {
        case 4:
            return 0x0500;
        case 7:
            return 0x0800;
        case 8:
            return 0x0900;
        default:
            return 0x0700;
    }
}

std::vector<SimUsbDevice> SimUsbDevice::group(const std::vector<SimDevice*>& listed) {
    std::vector<SimUsbDevice> devices;
    int lastLetter = -1;
    for (std::size_t index = 0; index < listed.size(); ++index) {
        const SimDevice& dev = *listed[index];
        const int count = channelCount(dev.type);
        const std::string& text = dev.description;
        int letter = -1;
        // With two channels only A and B pass: "FT2232H MiniModule B" gives letter 1, while a
        // final " C" stays in the product.
        if (count > 1 && text.size() >= 2 && text[text.size() - 2] == ' ' && text.back() >= 'A' &&
            text.back() < 'A' + count) {
            letter = text.back() - 'A';
        }
        std::string product = letter >= 0 ? text.substr(0, text.size() - 2) : text;
        std::string serial = dev.serial;
        if (letter >= 0 && !serial.empty() && serial.back() == 'A' + letter) {
            serial.pop_back();
        }
        SimUsbDevice* joined = nullptr;
        if (letter >= 0 && !devices.empty()) {
            SimUsbDevice& last = devices.back();
            // Equal chips without serials, listed A, B, A, B, still come apart: the second A is 0,
            // not above 1, so it starts a new device.
            if (last.product == product && last.serial == serial && last.type == dev.type &&
                letter > lastLetter) {
                joined = &last;
            }
        }
        if (joined == nullptr) {
            devices.push_back(SimUsbDevice{std::move(product), std::move(serial), dev.type,
                                           dev.deviceId(),
                                           std::vector<int>(static_cast<std::size_t>(count), -1)});
            // Taken after the push_back, which may move the elements.
            joined = &devices.back();
        }
        joined->channels[static_cast<std::size_t>(letter >= 0 ? letter : 0)] =
            static_cast<int>(index);
        lastLetter = letter >= 0 ? letter : 0;
    }
    return devices;
}

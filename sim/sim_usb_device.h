#ifndef PVSIM_SIM_USB_DEVICE_H
#define PVSIM_SIM_USB_DEVICE_H

#include <cstdint>
#include <string>
#include <vector>

class SimDevice;

// One USB device as the libftdi1 face shows it. The bench lists channels, as the vendor
// library does; a dual or quad chip's channels ("FT2232H MiniModule A", "... B", serials
// "PV01A1B2A", "PV01A1B2B") are one USB device with the product string "FT2232H MiniModule"
// and the serial number "PV01A1B2". Listed devices of a dual or quad type (4, 6, 7) whose
// descriptions end in a blank and a channel letter join the device before them when product,
// serial and type agree and the letter comes later; every other listed device is a USB device
// of its own, with its description as the product string, and is its chip's channel A.
struct SimUsbDevice {
    std::string product;
    std::string serial;  // empty: the device has no serial-number string
    unsigned type = 6;
    std::uint32_t id = 0;  // USB vendor << 16 | product
    // Device index (in the bench's list of the moment) of channel A, B, ...; -1 for a channel
    // the bench does not list.
    std::vector<int> channels;

    std::uint16_t bcdDevice() const;
    // Every type but the FT2232D (full speed) is a high-speed device.
    bool highSpeed() const { return type != 4; }
    std::uint16_t bulkPacketSize() const { return highSpeed() ? 512 : 64; }

    // The device descriptor, into either face's copy of libusb's struct. USB 2.0 whatever the
    // speed: the FT2232D is a full-speed USB 2.0 device.
    template <class Descriptor>
    void fillDeviceDescriptor(Descriptor* desc) const {
        *desc = Descriptor{};
        desc->bLength = 18;
        desc->bDescriptorType = 1;
        desc->bcdUSB = 0x0200;
        desc->bMaxPacketSize0 = 64;
        desc->idVendor = static_cast<std::uint16_t>(id >> 16);
        desc->idProduct = static_cast<std::uint16_t>(id);
        desc->bcdDevice = bcdDevice();
        desc->iManufacturer = 1;
        desc->iProduct = 2;
        desc->iSerialNumber = serial.empty() ? 0 : 3;  // no string where the bench gives none
        desc->bNumConfigurations = 1;
    }

    static std::vector<SimUsbDevice> group(const std::vector<SimDevice*>& listed);
};

#endif

/*
 * Sets up one channel, with the engine driving the bus and the bus reaching the chips, and derives
 * the answers that depend on the adapter type.
 */
#include "sim/sim_device.h"

#include "sim/d2xx_abi.h"

SimDevice::SimDevice(const AdapterDesc& desc, SimRecords& records, const SimClock&)
    : description(desc.description),
      serial(desc.serial),
      type(desc.type),
      busy(desc.busy),
      usbLatencyUs(desc.usbLatencyUs),
      bus(records),
      engine(isHChip(type), &bus) {
    engine.setPinCommandUs(desc.pinCommandUs);
    engine.reset();
}

void SimDevice::addChip(const ChipDesc& desc, SimRecords& records, const SimClock& clock) {
    // The bus gets a raw pointer while chips keeps ownership; the unique_ptr keeps that address
    // valid when the vector grows.
    chips.push_back(std::make_unique<ChipModel>(desc.address, desc.chipId, desc.scanEnable,
                                                desc.touches, desc.noise, records, clock));
    bus.attach(chips.back().get());
}

void SimDevice::dropReplies() {
    engine.dropReplies();
    replyTiming.clear();
    // With the queue emptied nothing is on its way, so the next poll must not count as waiting.
    waitingSinceMs = -1;
}

bool SimDevice::isHChip(unsigned type) {
    return type == FT_DEVICE_2232H || type == FT_DEVICE_4232H || type == FT_DEVICE_232H;
}

// USB vendor and product IDs as FT_GetDeviceInfo packs them (0x0403 FTDI).
unsigned SimDevice::deviceId() const {
    switch (type) {
        case FT_DEVICE_4232H:
            return 0x04036011;
        case FT_DEVICE_232H:
            return 0x04036014;
        // Types without a case, FT_DEVICE_2232C among them, share the ID of the 2232H.
        default:
            return 0x04036010;
    }
}

unsigned SimDevice::packetSize() const {
    return type == FT_DEVICE_2232C ? 64 : 512;
}

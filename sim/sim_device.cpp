#include "sim_device.h"

SimDevice::SimDevice(const AdapterDesc& desc, SimRecords& records, const SimClock&)
    : description(desc.description),
      serial(desc.serial),
      type(desc.type),
      busy(desc.busy),
      bus(records),
      engine(type == 6 || type == 7 || type == 8, &bus) {
    engine.reset();
}

void SimDevice::addChip(const ChipDesc& desc, SimRecords& records, const SimClock& clock) {
    chips.push_back(std::make_unique<ChipModel>(desc.address, desc.chipId, desc.scanEnable,
                                                desc.touches, desc.noise, records, clock));
    bus.attach(chips.back().get());
}

// USB vendor and product IDs as FT_GetDeviceInfo packs them (0x0403 FTDI).
unsigned SimDevice::deviceId() const {
    switch (type) {
        case 7:
            return 0x04036011;
        case 8:
            return 0x04036014;
        default:
            return 0x04036010;
    }
}

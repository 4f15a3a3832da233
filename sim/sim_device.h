#ifndef PVSIM_SIM_DEVICE_H
#define PVSIM_SIM_DEVICE_H

#include <memory>
#include <string>
#include <vector>

#include "sim/bench_config.h"
#include "sim/chip_model.h"
#include "sim/i2c_bus.h"
#include "sim/mpsse_engine.h"
#include "sim/reply_timing.h"
#include "sim/sim_clock.h"
#include "sim/sim_records.h"

// One listed device (one channel of an adapter): what FT_GetDeviceInfo tells, its MPSSE engine
// and the I2C bus with the chips wired to its low pins.
class SimDevice {
public:
    SimDevice(const AdapterDesc& desc, SimRecords& records, const SimClock& clock);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    void addChip(const ChipDesc& desc, SimRecords& records, const SimClock& clock);
    // FT2232H, FT4232H and FT232H: the 60 MHz engine clock and the H-only opcodes.
    static bool isHChip(unsigned type);
    bool hChip() const { return isHChip(type); }
    unsigned deviceId() const;
    // Bytes of one USB packet of the channel's bulk endpoints: 512 at high speed, 64 on the
    // full-speed FT2232D.
    unsigned packetSize() const;
    // Empties the reply queue, held-back replies included.
    void dropReplies();

    std::string description;
    std::string serial;
    unsigned type;
    bool busy;  // opened by another program
    bool open = false;
    bool present = true;  // false once unplugged
    double unpluggedAtMs = 0;
    // Place in the device list: the configured order, later for an adapter that came back last.
    int listRank = 0;
    unsigned replugs = 0;  // times it came back as a new device
    int bitModeCalls = 0;  // since the last open
    double usbLatencyUs;
    // The latency timer the host sets (libusb face): how long a bulk IN waits for a packet's
    // worth of replies, in ms.
    static constexpr int PowerUpLatencyTimerMs = 16;
    int latencyTimerMs = PowerUpLatencyTimerMs;
    // Simulated time of the host's last write or queue poll while replies were on their way
    // (negative: none were), from which the next poll counts as waiting.
    double waitingSinceMs = -1;

    I2cBus bus;
    MpsseEngine engine;
    ReplyTiming replyTiming;
    std::vector<std::unique_ptr<ChipModel>> chips;
};

#endif

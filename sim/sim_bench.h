#ifndef PVSIM_SIM_BENCH_H
#define PVSIM_SIM_BENCH_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/bench_config.h"
#include "sim/d2xx_abi.h"
#include "sim/fault_set.h"
#include "sim/finger_file.h"
#include "sim/sim_clock.h"
#include "sim/sim_device.h"
#include "sim/sim_records.h"

// The one bench of the process behind the exported D2XX calls and the pvsim_ control calls.
// Built from PVSIM_CONFIG (or the default bench) the first time it is used.
class SimBench {
public:
    static SimBench& instance();

    // D2XX entry points.
    FT_STATUS listDevices(PVOID arg1, PVOID arg2, DWORD flags);
    // resetChannel false: the channel keeps its engine and queue, as a USB interface claimed or
    // released does (the claim is the host's business, the chip never sees it).
    FT_STATUS open(int index, FT_HANDLE* handle, bool resetChannel = true);
    FT_STATUS close(FT_HANDLE handle, bool resetChannel = true);
    FT_STATUS deviceInfo(FT_HANDLE handle, FT_DEVICE* type, LPDWORD id, PCHAR serial,
                         PCHAR description);
    FT_STATUS setLatencyTimer(FT_HANDLE handle);
    FT_STATUS setBitMode(FT_HANDLE handle, UCHAR mode);
    // The same on a channel whether or not a host opened it (a USB request reaches it either way).
    FT_STATUS setBitMode(SimDevice* dev, UCHAR mode);
    FT_STATUS write(FT_HANDLE handle, const std::uint8_t* data, DWORD length, LPDWORD written);
    FT_STATUS queueStatus(FT_HANDLE handle, DWORD* waiting);
    FT_STATUS read(FT_HANDLE handle, std::uint8_t* dst, DWORD length, LPDWORD got);
    FT_STATUS purge(FT_HANDLE handle, ULONG mask);
    FT_STATUS plain(FT_HANDLE handle);  // calls that only need a live handle

    // Control.
    void reset();
    bool configure(const std::string& text);
    bool setFault(const std::string& name, long value);
    bool chipFault(int slave, const std::string& name, long value);
    // A mode of the process, kept across reset and configure (see pvsim_reply_timing).
    void setReplyTiming(bool on);
    // Every adapter's USB latency until the bench is built again; false for a negative one.
    bool setUsbLatency(double us);
    // Every adapter's pin-command time until the bench is built again; false below the
    // command's own engine cycles.
    bool setPinCommandUs(double us);
    ChipModel* chip(int slave);
    int lowPins(int adapterIndex) const;
    void setRandomStart(std::uint32_t value);

    SimRecords& records() { return records_; }
    long adapterFault(Fault fault) const { return faults_[fault]; }
    // The libftdi1 version of the bench's description (major × 100 + minor).
    long libftdi1Version() const { return config_.libftdi1Version; }
    SimClock& clock() { return clock_; }
    bool replyTiming() const { return replyTiming_; }

    // The value of an adapter fault.
    long fault(Fault which) const { return faults_[which]; }
    // Counts one event toward a fault that acts on the n-th event after it was set: true on
    // that event, and with sticky on every later one as well.
    bool counts(Fault which, bool sticky);
    // Every device is gone at once (the whole adapter left the USB).
    void unplugAll();

    // The listed devices, in device-index order (empty under no_device).
    std::vector<SimDevice*> present();
    // Every unplugged adapter comes back as a new device: handles from before stay dead. last:
    // listed after every other device rather than at its old place. Returns how many came back.
    int replug(bool last);
    // Every device of the bench in list order, unplugged ones included (under no_device too).
    std::vector<SimDevice*> all();
    // Grows each time the bench is built afresh, so the libftdi1 face can tell stale devices.
    unsigned generation() const { return generation_; }

private:
    FT_STATUS writeStream(FT_HANDLE handle, const std::uint8_t* data, DWORD length,
                          LPDWORD written);
    SimBench();
    void build(const BenchConfig& config);
    void applyFaults(const std::vector<FaultDesc>& faults);
    BenchConfig environmentConfig();
    SimDevice* device(FT_HANDLE handle);
    void unplug(SimDevice* dev);
    // replug_ms: unplugged adapters whose time is up come back.
    void replugDue();

    SimRecords records_;
    SimClock clock_;
    BenchConfig config_;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::map<std::uintptr_t, SimDevice*> handles_;
    // Handles of a device that was unplugged and has come back: dead, until FT_Close frees them.
    std::map<std::uintptr_t, SimDevice*> staleHandles_;
    std::uintptr_t nextHandle_ = 0x5000;
    FaultSet faults_;               // the adapter faults
    long writesCounted_ = 0;        // FT_Write calls since unplug_after was set; -1 once it acted
    long lateCounted_ = 0;          // FT_Write calls since late_reply was set
    bool lateHeld_ = false;         // replies are held back
    bool lookedSinceLate_ = false;  // and the host has looked at the queue since
    long strayCounted_ = 0;         // FT_Write calls since stray_reply was set
    long behindCounted_ = 0;        // FT_Write calls since stray_reply_behind was set
    FaultSet counted_;              // events counted toward the faults that use counts()
    std::uint32_t randomStart_ = 1;
    unsigned generation_ = 0;
    bool replyTiming_ = true;
    FingerFile fingers_;
};

#endif

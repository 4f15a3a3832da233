/*
 * Simulates the D2XX calls of the adapters on one bench. Each call that takes a handle maps it to
 * a device, lets the faults in force decide whether it fails, and then works on that device's
 * engine and reply timing. A write executes its stream at once and queues the replies, while the
 * timing decides when queueStatus and read may show them. Unplugging and replugging change which
 * devices are listed and which handles still work. Nothing runs in the background: due replugs and
 * arriving replies are worked out from the clock when a call comes in.
 */
#include "sim/sim_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#ifndef _WIN32
#include <time.h>
#endif

namespace {

// Processor time of the calling thread, for what the simulator's writes cost the process (0
// where there is no such clock).
double threadCpuUs() {
#ifdef _WIN32
    return 0;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
#endif
}

// Copies at most room - 1 characters and always ends the text, so a room of 16 holds 15
// characters. A null destination means the caller does not want the text.
void copyText(char* dst, const std::string& text, std::size_t room) {
    if (!dst) {
        return;
    }
    const std::size_t n = std::min(text.size(), room - 1);
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Buffer sizes the D2XX guide asks callers to provide.
constexpr std::size_t SerialRoom = 16;
constexpr std::size_t DescriptionRoom = 64;

}  // namespace

// Never destroyed: a host may still close its device from its own static destructors.
SimBench& SimBench::instance() {
    static SimBench* const bench = new SimBench;
    return *bench;
}

SimBench::SimBench() {
    reset();
}

BenchConfig SimBench::environmentConfig() {
    const char* path = std::getenv("PVSIM_CONFIG");
    if (!path || !*path) {
        return BenchConfig::defaults();
    }
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // This text stands if the file cannot be opened; a failed parse gets the chance to replace it
    // with its own reason.
    std::string error = "cannot be read";
    if (file) {
        if (auto config = BenchConfig::parse(text.str(), &error)) {
            return *config;
        }
    }
    std::fprintf(stderr, "pvsim: PVSIM_CONFIG %s: %s; using the default bench\n", path,
                 error.c_str());
    return BenchConfig::defaults();
}

void SimBench::reset() {
    // The environment is read again on each reset, so a bench set by configure does not survive
    // one.
    build(environmentConfig());
}

bool SimBench::configure(const std::string& text) {
    std::string error;
    // Parsing comes before build, which tears the old bench down, so unusable text leaves the
    // running bench as it was.
    auto config = BenchConfig::parse(text, &error);
    if (!config) {
        return false;
    }
    build(*config);
    return true;
}

void SimBench::build(const BenchConfig& config) {
    ++generation_;
    // The handle table points into devices_, so it is emptied before the devices are destroyed.
    // nextHandle_ is not restarted, so a handle from before the rebuild cannot match a new one and
    // gets FT_INVALID_HANDLE.
    handles_.clear();
    staleHandles_.clear();
    devices_.clear();
    config_ = config;
    clock_.restart();
    records_.clear();
    const char* trace = std::getenv("PVSIM_TRACE");
    records_.setTraceFile(trace ? trace : "");
    const char* fingers = std::getenv("PVSIM_FINGERS");
    fingers_.setPath(fingers ? fingers : "");
    for (const AdapterDesc& desc : config.adapters) {
        devices_.push_back(std::make_unique<SimDevice>(desc, records_, clock_));
        devices_.back()->listRank = static_cast<int>(devices_.size()) - 1;
    }
    for (const ChipDesc& desc : config.chips) {
        // A chip names its adapter by position in the configuration, so all devices must exist
        // before the first chip is added.
        devices_[static_cast<std::size_t>(desc.adapter)]->addChip(desc, records_, clock_);
    }
    faults_ = FaultSet{};
    counted_ = FaultSet{};
    writesCounted_ = 0;
    lateCounted_ = 0;
    lateHeld_ = false;
    lookedSinceLate_ = false;
    // The configured faults go through the same setters as those of a test, after the chips are in
    // place, because chipFault has to find its chip by address.
    for (const FaultDesc& fault : config.faults) {
        if (fault.chip >= 0) {
            chipFault(fault.chip, fault.name, fault.value);
        } else {
            setFault(fault.name, fault.value);
        }
    }
    // This comes last because it hands the value on to the engines and chips that exist at the
    // time.
    setRandomStart(1);
}

bool SimBench::setFault(const std::string& name, long value) {
    const std::optional<Fault> fault = FaultSet::find(name, false);
    if (!fault) {
        return false;
    }
    // Setting a fault also restarts its count, so "the n-th call" is counted from here, even if
    // the same value is set again.
    faults_[*fault] = value;
    counted_[*fault] = 0;
    // The count is -1 once the fault has fired; going back to 0 arms it again.
    if (*fault == Fault::UnplugAfter) {
        writesCounted_ = 0;
    }
    // Clearing lateHeld_ also ends a hold in progress: the next write then releases the replies
    // held so far.
    if (*fault == Fault::LateReply) {
        lateCounted_ = 0;
        lateHeld_ = false;
        lookedSinceLate_ = false;
    }
    if (*fault == Fault::StrayReply) {
        strayCounted_ = 0;
    }
    if (*fault == Fault::StrayReplyBehind) {
        behindCounted_ = 0;
    }
    return true;
}

bool SimBench::chipFault(int slave, const std::string& name, long value) {
    const std::optional<Fault> fault = FaultSet::find(name, true);
    if (!fault) {
        return false;
    }
    // The fault is given to every chip with this address on any adapter, whereas chip() returns
    // just the first one.
    bool found = false;
    for (auto& dev : devices_) {
        for (auto& c : dev->chips) {
            if (c->address() == slave) {
                c->setFault(*fault, value);
                found = true;
            }
        }
    }
    return found;
}

void SimBench::setReplyTiming(bool on) {
    // build() does not touch this flag, which is how the mode outlives a reset or configure.
    replyTiming_ = on;
}

bool SimBench::setUsbLatency(double us) {
    if (us < 0) {
        return false;
    }
    for (auto& dev : devices_) {
        // The value is kept in the devices and not in the configuration, so the next build drops
        // it.
        dev->usbLatencyUs = us;
    }
    return true;
}

bool SimBench::setPinCommandUs(double us) {
    // The small tolerance keeps a request for exactly the minimum, such as 50 ns turned into 0.05
    // us, from being refused over a rounding difference.
    if (us < MpsseEngine::minimumPinCommandUs() - 1e-9) {
        return false;
    }
    for (auto& dev : devices_) {
        dev->engine.setPinCommandUs(us);
    }
    return true;
}

ChipModel* SimBench::chip(int slave) {
    for (auto& dev : devices_) {
        for (auto& c : dev->chips) {
            if (c->address() == slave) {
                return c.get();
            }
        }
    }
    return nullptr;
}

int SimBench::lowPins(int adapterIndex) const {
    if (adapterIndex < 0 || static_cast<std::size_t>(adapterIndex) >= devices_.size()) {
        return -1;
    }
    const MpsseEngine& engine = devices_[static_cast<std::size_t>(adapterIndex)]->engine;
    // A value of 0x08 with direction 0x0B gives 0x0B08, which is 2824.
    return engine.lowValue() | (engine.lowDir() << 8);
}

void SimBench::setRandomStart(std::uint32_t value) {
    randomStart_ = value;
    for (auto& dev : devices_) {
        // The product wraps at 32 bits, which spreads neighbouring start values far apart.
        dev->engine.setJunkState(value * 2654435761u + 1);
        for (auto& c : dev->chips) {
            c->setRandomStart(value);
        }
    }
}

std::vector<SimDevice*> SimBench::present() {
    std::vector<SimDevice*> list;
    if (faults_[Fault::NoDevice]) {
        return list;
    }
    // Due adapters are plugged back in before the list is made, so they appear in this very call.
    // The position in the sorted list is the device index the host uses.
    replugDue();
    for (auto& dev : devices_) {
        if (dev->present) {
            list.push_back(dev.get());
        }
    }
    std::stable_sort(list.begin(), list.end(), [](const SimDevice* a, const SimDevice* b) {
        return a->listRank < b->listRank;
    });
    return list;
}

int SimBench::replug(bool last) {
    int back = 0;
    int rank = 0;
    for (auto& dev : devices_) {
        // This finds the first rank past every device, present or not. With ranks 0 and 1, an
        // adapter 0 that comes back last gets rank 2 and is listed second.
        rank = std::max(rank, dev->listRank + 1);
    }
    for (auto& dev : devices_) {
        if (dev->present) {
            continue;
        }
        // A new device on the bus: what the host had open of the old one stays dead.
        for (auto it = handles_.begin(); it != handles_.end();) {
            // Moving the old handles to the stale set lets later calls answer FT_IO_ERROR instead
            // of FT_INVALID_HANDLE, and lets close still free them.
            if (it->second == dev.get()) {
                staleHandles_.insert(*it);
                it = handles_.erase(it);
            } else {
                ++it;
            }
        }
        dev->present = true;
        ++dev->replugs;
        // The old handle no longer counts as an opening, so the host can open the returned device
        // before it closes that handle.
        dev->open = false;
        dev->engine.reset();
        dev->dropReplies();
        if (last) {
            dev->listRank = rank++;
        }
        records_.traceLine("replug " + dev->description);
        ++back;
    }
    return back;
}

void SimBench::replugDue() {
    const long after = faults_[Fault::ReplugMs];
    if (after <= 0) {
        return;
    }
    const double nowMs = clock_.nowMs();
    for (auto& dev : devices_) {
        // An adapter unplugged at 100 ms with a delay of 50 is due at 150 ms. The first one due
        // brings back every unplugged adapter, since replug handles them all, so the loop can stop
        // there.
        if (!dev->present && nowMs >= dev->unpluggedAtMs + static_cast<double>(after)) {
            replug(faults_[Fault::ReplugLast] != 0);
            return;
        }
    }
}

bool SimBench::counts(Fault which, bool sticky) {
    if (faults_[which] <= 0) {
        return false;
    }
    // Calls are counted only while the fault is set. With a value of 3, a sticky fault acts from
    // the third call on, and the other kind on the third call alone.
    const long n = ++counted_[which];
    return sticky ? n >= faults_[which] : n == faults_[which];
}

void SimBench::unplugAll() {
    for (auto& dev : devices_) {
        if (dev->present) {
            unplug(dev.get());
        }
    }
}

// Unlike present(), this includes unplugged devices, ignores the empty-list fault and does not
// trigger a due replug.
std::vector<SimDevice*> SimBench::all() {
    std::vector<SimDevice*> list;
    for (auto& dev : devices_) {
        list.push_back(dev.get());
    }
    std::stable_sort(list.begin(), list.end(), [](const SimDevice* a, const SimDevice* b) {
        return a->listRank < b->listRank;
    });
    return list;
}

SimDevice* SimBench::device(FT_HANDLE handle) {
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == handles_.end() ? nullptr : found->second;
}

void SimBench::unplug(SimDevice* dev) {
    // The handle stays in the table and the device stays open: plain() then reports FT_IO_ERROR,
    // and the host can still close the handle.
    dev->present = false;
    dev->unpluggedAtMs = clock_.nowMs();
    dev->engine.reset();
    dev->dropReplies();
}

FT_STATUS SimBench::listDevices(PVOID arg1, PVOID arg2, DWORD flags) {
    if (faults_[Fault::ListStatus]) {
        return static_cast<FT_STATUS>(faults_[Fault::ListStatus]);
    }
    const std::vector<SimDevice*> list = present();
    if (flags & FT_LIST_NUMBER_ONLY) {
        if (!arg1) {
            return FT_INVALID_PARAMETER;
        }
        *static_cast<DWORD*>(arg1) = static_cast<DWORD>(list.size());
        return FT_OK;
    }
    const bool byDescription = (flags & FT_OPEN_BY_DESCRIPTION) != 0;
    auto text = [&](const SimDevice* dev) {
        return byDescription ? dev->description : dev->serial;
    };
    if (flags & FT_LIST_BY_INDEX) {
        // In this mode the first argument is the index itself passed in a pointer's place, so it
        // must not be dereferenced.
        const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(arg1));
        if (index >= list.size()) {
            return FT_DEVICE_NOT_FOUND;
        }
        copyText(static_cast<char*>(arg2), text(list[index]), DescriptionRoom);
        return FT_OK;
    }
    if (flags & FT_LIST_ALL) {
        char** names = static_cast<char**>(arg1);
        // With a null array no names are copied, but the count is still reported. Otherwise the
        // caller's array needs a buffer pointer, or null, for each listed device.
        for (std::size_t i = 0; names && i < list.size(); ++i) {
            copyText(names[i], text(list[i]), DescriptionRoom);
        }
        if (arg2) {
            *static_cast<DWORD*>(arg2) = static_cast<DWORD>(list.size());
        }
        return FT_OK;
    }
    return FT_INVALID_PARAMETER;
}

FT_STATUS SimBench::open(int index, FT_HANDLE* handle, bool resetChannel) {
    if (!handle) {
        return FT_INVALID_PARAMETER;
    }
    if (faults_[Fault::OpenStatus]) {
        return static_cast<FT_STATUS>(faults_[Fault::OpenStatus]);
    }
    const std::vector<SimDevice*> list = present();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return FT_DEVICE_NOT_FOUND;
    }
    SimDevice* dev = list[static_cast<std::size_t>(index)];
    // A device can be open only once at a time; a second open fails until close or a replug clears
    // the flag.
    if (dev->busy || dev->open) {
        return FT_DEVICE_NOT_OPENED;
    }
    dev->open = true;
    // The count restarts with each open, which makes the bit mode fault refer to calls after the
    // latest open.
    dev->bitModeCalls = 0;
    if (resetChannel) {
        dev->engine.reset();
        dev->dropReplies();
    }
    // Handles are running numbers, not pointers, so a closed one is recognised as unknown and is
    // not given out again.
    const std::uintptr_t id = nextHandle_++;
    handles_[id] = dev;
    *handle = reinterpret_cast<FT_HANDLE>(id);
    records_.traceLine("open " + std::to_string(index) + " " + dev->description);
    return FT_OK;
}

FT_STATUS SimBench::close(FT_HANDLE handle, bool resetChannel) {
    if (staleHandles_.erase(reinterpret_cast<std::uintptr_t>(handle)) > 0) {
        records_.traceLine("close");
        return FT_OK;  // the old device's handle, freed; the device that came back stays as it is
    }
    // The lookup goes through device() and not plain(), so the handle of an unplugged adapter can
    // still be closed.
    SimDevice* dev = device(handle);
    if (!dev) {
        return FT_INVALID_HANDLE;
    }
    handles_.erase(reinterpret_cast<std::uintptr_t>(handle));
    dev->open = false;
    if (resetChannel) {
        dev->engine.reset();
        dev->dropReplies();
    }
    records_.traceLine("close");
    return FT_OK;
}

FT_STATUS SimBench::plain(FT_HANDLE handle) {
    // This must come before the handle is looked at, because a replug that is due turns the handle
    // stale. A stale handle fails with FT_IO_ERROR even though its device is present again.
    replugDue();
    if (staleHandles_.count(reinterpret_cast<std::uintptr_t>(handle)) > 0) {
        return FT_IO_ERROR;
    }
    SimDevice* dev = device(handle);
    if (!dev) {
        return FT_INVALID_HANDLE;
    }
    return dev->present ? FT_OK : FT_IO_ERROR;
}

FT_STATUS SimBench::deviceInfo(FT_HANDLE handle, FT_DEVICE* type, LPDWORD id, PCHAR serial,
                               PCHAR description) {
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    const SimDevice* dev = device(handle);
    if (type) {
        *type = dev->type;
    }
    if (id) {
        *id = dev->deviceId();
    }
    copyText(serial, dev->serial, SerialRoom);
    copyText(description, dev->description, DescriptionRoom);
    return FT_OK;
}

FT_STATUS SimBench::setLatencyTimer(FT_HANDLE handle) {
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    // A healthy fault value is 0, which is FT_OK, so no separate success path is needed.
    return static_cast<FT_STATUS>(faults_[Fault::LatencyStatus]);
}

FT_STATUS SimBench::setBitMode(FT_HANDLE handle, UCHAR mode) {
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    return setBitMode(device(handle), mode);
}

FT_STATUS SimBench::setBitMode(SimDevice* dev, UCHAR mode) {
    // The count is raised before it is compared and so starts at 1; the healthy value 0 does not
    // match.
    if (++dev->bitModeCalls == faults_[Fault::BitmodeFail]) {
        return FT_IO_ERROR;
    }
    // Mode 0 resets the engine and mode 2 turns MPSSE on; other modes turn MPSSE off without a
    // reset.
    if (mode == 0) {
        dev->engine.reset();
    } else {
        dev->engine.setMpsse(mode == 2);
    }
    return FT_OK;
}

FT_STATUS SimBench::write(FT_HANDLE handle, const std::uint8_t* data, DWORD length,
                          LPDWORD written) {
    const double cpuStart = threadCpuUs();
    const FT_STATUS status = writeStream(handle, data, length, written);
    records_.addWriteCpu(threadCpuUs() - cpuStart);
    return status;
}

FT_STATUS SimBench::writeStream(FT_HANDLE handle, const std::uint8_t* data, DWORD length,
                                LPDWORD written) {
    // Cleared before any check, so each failing path below reports 0 bytes taken.
    if (written) {
        *written = 0;
    }
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    if (!data && length > 0) {
        return FT_INVALID_PARAMETER;
    }
    if (faults_[Fault::WriteStatus]) {
        return static_cast<FT_STATUS>(faults_[Fault::WriteStatus]);
    }
    // Touches are taken over before the stream runs, so the chips can answer this write with them.
    // Ports are checked here because touch() stores by index.
    fingers_.poll(clock_.nowMs(), [this](int slave, int port, int counts) {
        if (ChipModel* target = chip(slave); target && port >= 0 && port < chipreg::Ports) {
            target->touch(port, counts);
        }
    });
    SimDevice* dev = device(handle);
    // The stream reaches the adapter as the call is made; executing it here costs the host
    // nothing on a real adapter, so it runs inside the bus time rather than before it.
    const double nowMs = clock_.nowMs();
    DWORD n = length;
    if (faults_[Fault::WriteLimit] > 0 && n > static_cast<DWORD>(faults_[Fault::WriteLimit])) {
        n = static_cast<DWORD>(faults_[Fault::WriteLimit]);
        // A bulk transfer stops where a packet ends; a cut at any byte is the stress setting.
        if (!faults_[Fault::WriteCutAny]) {
            // With a limit of 1000 and packets of 512 bytes, 512 are taken. A limit below one
            // packet takes nothing, and the call still returns FT_OK with 0 written.
            n -= n % dev->packetSize();
        }
    }
    // Replies held back from an earlier exchange reach the queue at the first write after the
    // host looked for them, ahead of this one's; until then the engine answers in order, so the
    // replies of streams written meanwhile stay behind them.
    const std::size_t before = dev->engine.repliesWaiting();
    const bool stillHeld = lateHeld_ && !lookedSinceLate_;
    if (!stillHeld) {
        dev->engine.releaseLate();
        lateHeld_ = false;
    }
    const std::size_t queued = dev->engine.repliesWaiting();
    // Replies just released were overdue already, so they are visible at once, with no bus time or
    // latency added.
    dev->replyTiming.arrived(queued - before, nowMs);
    // The queue length was taken before this byte goes in, so it counts as one of this write's
    // replies and the batches still match the queue.
    if (faults_[Fault::StrayReply] > 0 && ++strayCounted_ == faults_[Fault::StrayReply]) {
        dev->engine.strayReply(0xFF);
    }
    const double us = dev->engine.execute(data, n);
    if (faults_[Fault::StrayReplyBehind] > 0 &&
        ++behindCounted_ == faults_[Fault::StrayReplyBehind]) {
        dev->engine.strayReply(0xFF);
    }
    const std::size_t produced = dev->engine.repliesWaiting() - queued;
    // Both branches enter the same number of bytes; they differ only in when the host may see
    // them.
    if (replyTiming_) {
        dev->replyTiming.written(produced, nowMs, us, dev->usbLatencyUs);
    } else {
        dev->replyTiming.arrived(produced, nowMs);
    }
    if (faults_[Fault::NoReply]) {
        dev->dropReplies();
    }
    // If the host has not polled since the hold began, this write's replies are held as well, or
    // they would overtake the older ones. Their batch is taken back out because they have left the
    // visible queue.
    if (stillHeld ||
        (faults_[Fault::LateReply] > 0 && ++lateCounted_ == faults_[Fault::LateReply])) {
        dev->engine.holdBack(produced);
        dev->replyTiming.droppedNewest(produced);
        lateHeld_ = true;
        lookedSinceLate_ = stillHeld && lookedSinceLate_;
    }
    const double endMs = clock_.nowMs();
    // The wait for replies is measured from here; -1 means that nothing is on its way, so the next
    // poll adds no waiting time.
    dev->waitingSinceMs = dev->replyTiming.onTheirWay(endMs) ? endMs : -1;
    records_.addWritten(n);
    records_.addWriteBusTime(us);
    records_.traceBytes('w', data, n);
    if (written) {
        *written = n;
    }
    // The write that reaches the count still succeeds and reports its bytes, but unplugging drops
    // its replies, and later calls on the handle fail.
    if (faults_[Fault::UnplugAfter] > 0 && writesCounted_ >= 0 &&
        ++writesCounted_ >= faults_[Fault::UnplugAfter]) {
        writesCounted_ = -1;  // once: an adapter plugged back in stays
        unplug(dev);
    }
    return FT_OK;
}

FT_STATUS SimBench::queueStatus(FT_HANDLE handle, DWORD* waiting) {
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    if (!waiting) {
        return FT_INVALID_PARAMETER;
    }
    SimDevice* dev = device(handle);
    if (faults_[Fault::NoReply]) {
        dev->dropReplies();
    }
    // A poll during a hold counts as the host having looked, which allows the next write to
    // release the held replies.
    lookedSinceLate_ = lateHeld_;
    const double nowMs = clock_.nowMs();
    // Each poll adds the time since the last mark and sets a new one, so nothing is counted twice:
    // polls at 5.0 and 5.25 ms add 250 us.
    if (dev->waitingSinceMs >= 0) {
        records_.addReplyWait((nowMs - dev->waitingSinceMs) * 1000.0);
    }
    dev->waitingSinceMs = dev->replyTiming.onTheirWay(nowMs) ? nowMs : -1;
    std::size_t n = dev->replyTiming.visible(nowMs);
    if (faults_[Fault::ReplyChunk] > 0) {
        n = std::min(n, static_cast<std::size_t>(faults_[Fault::ReplyChunk]));
    }
    *waiting = static_cast<DWORD>(n);
    return FT_OK;
}

FT_STATUS SimBench::read(FT_HANDLE handle, std::uint8_t* dst, DWORD length, LPDWORD got) {
    if (got) {
        *got = 0;
    }
    const FT_STATUS status = plain(handle);
    if (status != FT_OK) {
        return status;
    }
    if (!dst && length > 0) {
        return FT_INVALID_PARAMETER;
    }
    SimDevice* dev = device(handle);
    if (faults_[Fault::NoReply]) {
        dev->dropReplies();
    }
    std::size_t n = length;
    if (faults_[Fault::ReplyChunk] > 0) {
        n = std::min(n, static_cast<std::size_t>(faults_[Fault::ReplyChunk]));
    }
    // The engine may already hold replies that have not arrived yet, so the read is cut to the
    // visible ones and does not wait: asking for 10 with 4 visible gives 4.
    n = std::min(n, dev->replyTiming.visible(clock_.nowMs()));
    n = dev->engine.takeReplies(dst, n);
    // The timing is told the number actually taken, not the number asked for, to stay in step with
    // the engine's queue.
    dev->replyTiming.taken(n);
    records_.addRead(static_cast<long>(n));
    records_.traceBytes('r', dst, n);
    if (got) {
        *got = static_cast<DWORD>(n);
    }
    return FT_OK;
}

FT_STATUS SimBench::purge(FT_HANDLE handle, ULONG mask) {
    const FT_STATUS status = plain(handle);
    // Only the receive side has anything to drop, since a write has executed its stream by the
    // time it returns.
    if (status == FT_OK && (mask & FT_PURGE_RX)) {
        device(handle)->dropReplies();
    }
    return status;
}

#ifndef PVSIM_FAULT_SET_H
#define PVSIM_FAULT_SET_H

#include <array>
#include <optional>
#include <string>

// Every fault the bench knows, each a value with the healthy default 0. The names stand only
// in fault_set.cpp: pvsim_set_fault, pvsim_chip_fault and the [Faults] section of a bench
// configuration all go by that one table.
enum class Fault {
    // adapter faults
    ListStatus,
    OpenStatus,
    NoDevice,
    LatencyStatus,
    BitmodeFail,
    WriteStatus,
    WriteLimit,
    WriteCutAny,
    UnplugAfter,
    NoReply,
    ReplyChunk,
    LateReply,
    StrayReply,
    StrayReplyBehind,
    LibraryVersion,
    ReplugMs,
    ReplugLast,
    // faults of the USB device (the libusb face)
    UsbGoneAfter,
    BulkTimeout,
    StringFail,
    InterfaceBusy,
    KernelDriver,
    // chip faults
    NackAddress,
    NackAfter,
    Count
};

// The values of the faults of one adapter or one chip, all healthy to begin with.
class FaultSet {
public:
    // The fault of that name among the chip faults (chip) or the adapter faults (!chip).
    static std::optional<Fault> find(const std::string& name, bool chip);

    long operator[](Fault fault) const { return values_[static_cast<std::size_t>(fault)]; }
    long& operator[](Fault fault) { return values_[static_cast<std::size_t>(fault)]; }

private:
    std::array<long, static_cast<std::size_t>(Fault::Count)> values_{};
};

#endif

/*
 * Holds the one table that turns fault names into Fault values and the lookup over it. Adapter and
 * chip faults share the table and are told apart by a flag.
 */
#include "sim/fault_set.h"

namespace {

struct Entry {
    const char* name;
    Fault fault;
    bool chip;
};

// Each row carries its own Fault, so the order need not follow the enum. A new fault needs a row
// here before it can be found by name.
const Entry Faults[] = {
    {"list_status", Fault::ListStatus, false},
    {"open_status", Fault::OpenStatus, false},
    {"no_device", Fault::NoDevice, false},
    {"latency_status", Fault::LatencyStatus, false},
    {"bitmode_fail", Fault::BitmodeFail, false},
    {"write_status", Fault::WriteStatus, false},
    {"write_limit", Fault::WriteLimit, false},
    {"write_cut_any", Fault::WriteCutAny, false},
    {"unplug_after", Fault::UnplugAfter, false},
    {"no_reply", Fault::NoReply, false},
    {"reply_chunk", Fault::ReplyChunk, false},
    {"late_reply", Fault::LateReply, false},
    {"stray_reply", Fault::StrayReply, false},
    {"stray_reply_behind", Fault::StrayReplyBehind, false},
    {"library_version", Fault::LibraryVersion, false},
    {"replug_ms", Fault::ReplugMs, false},
    {"replug_last", Fault::ReplugLast, false},
    {"usb_gone_after", Fault::UsbGoneAfter, false},
    {"bulk_timeout", Fault::BulkTimeout, false},
    {"string_fail", Fault::StringFail, false},
    {"interface_busy", Fault::InterfaceBusy, false},
    {"kernel_driver", Fault::KernelDriver, false},
    {"nack_address", Fault::NackAddress, true},
    {"nack_after", Fault::NackAfter, true},
};

}  // namespace

// Name and kind must both match: "nack_address" looked up as an adapter fault gives nothing, just
// like an unknown name.
std::optional<Fault> FaultSet::find(const std::string& name, bool chip) {
    for (const Entry& entry : Faults) {
        if (entry.chip == chip && name == entry.name) {
            return entry.fault;
        }
    }
    return std::nullopt;
}

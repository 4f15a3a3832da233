/*
 * Serves a chip object's register traffic from an array. The constructor gives the chip object a
 * heap-allocated connection, whose read and write callbacks get back to the fake through its owner
 * pointer. Both go through Record first, which logs the access and decides whether it fails,
 * before any register or caller's buffer is touched.
 */
#include "fuzz/fake_chip.h"

#include "link/error_text.h"

struct FakeChip::Connection {
    ConnInterface face;  // first: the chip object's pointer is the connection's
    FakeChip* owner;
};

namespace {

constexpr int kRegisterCount = 512;

}  // namespace

FakeChip::FakeChip() {
    auto* connection = new Connection{{Close, Read, Write, Nothing, Nothing}, this};
    chip_.family = FAMILY_PV914X;
    chip_.conn = &connection->face;
    chip_.chipId = PV9142;
    chip_.portCount = kMaxPorts;
}

FakeChip::~FakeChip() {
    chip_.Close();
}

FakeChip& FakeChip::Of(ConnInterface* conn) {
    return *reinterpret_cast<Connection*>(conn)->owner;
}

void FakeChip::Close(ConnInterface* conn) {
    // Frees the connection the constructor allocated, so conn is dangling afterwards.
    delete reinterpret_cast<Connection*>(conn);
}

int FakeChip::Nothing(ConnInterface*) {
    return 1;
}

bool FakeChip::Record(bool write, int reg, const uint8_t* bytes, int count) {
    accesses_.push_back({write, reg, {}});
    if (write) {
        accesses_.back().bytes.assign(bytes, bytes + count);
    }
    // The entry just pushed counts: with 2 recorded, FailAccess(1) sets failAt_ to 3, which the
    // next access hits; later ones succeed again.
    if (failAt_ != 0 && static_cast<long>(accesses_.size()) == failAt_) {
        ReportError("Failed to %s(0x%04X) for %d byte(s) length\n",
                    write ? "WriteRegs" : "ReadRegs", reg & 0xFFFF, count);
        return false;
    }
    return true;
}

// Past the last register reads give 0 and writes are lost, as on the chip.
int FakeChip::Read(ConnInterface* conn, int reg, uint8_t* dst, int count) {
    FakeChip& fake = Of(conn);
    if (!fake.Record(false, reg, nullptr, count)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // The mask keeps the index non-negative: reg -1 becomes 0xFFFF and reads 0. Two bytes from
        // 0x1FF give register 511, then 0.
        const int at = (reg & 0xFFFF) + i;
        dst[i] = at < kRegisterCount ? fake.registers[static_cast<size_t>(at)] : 0;
    }
    return 1;
}

int FakeChip::Write(ConnInterface* conn, int reg, const uint8_t* src, int count) {
    FakeChip& fake = Of(conn);
    if (!fake.Record(true, reg, src, count)) {
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const int at = (reg & 0xFFFF) + i;
        if (at < kRegisterCount) {
            fake.registers[static_cast<size_t>(at)] = src[i];
        }
    }
    return 1;
}

// Writes the adapter takes only part of, at every length: where a bulk transfer stops (a USB
// packet boundary) and, as a stress case, at any byte. Whatever the cut, once the next access
// has brought the adapter back in step, every register holds its value from before or the
// value the host asked for, never a third one, and no other register has changed.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/link/link_bench.h"

namespace linktest {
namespace {

constexpr int kRegisters = 512;

std::vector<uint8_t> ChipImage() {
    std::vector<uint8_t> image(kRegisters);
    EXPECT_EQ(pvsim_chip_read(kChip, 0, image.data(), kRegisters), 1);
    return image;
}

struct CutCase {
    const char* name;
    const char* bench;  // nullptr: the default bench (FT2232H, 512-byte packets)
    int reg;            // the first register
    int count;          // registers written from reg
    bool anyByte;       // write_cut_any: cut at every byte, not only where a packet ends
    bool read;          // cut a read of the same registers instead
};

class CutWrite : public LinkBench, public testing::WithParamInterface<CutCase> {};

TEST_P(CutWrite, NoRegisterTakesAThirdValue) {
    const CutCase& c = GetParam();
    const int kReg = c.reg;
    if (c.anyByte && kBackend.shortWriteFails) {
        GTEST_SKIP() << "this face's library says nothing of a part taken: a cut inside a "
                        "packet cannot be finished from the host's bytes";
    }
    Configure(c.bench);
    pvsim_freeze_time(1);  // the scan registers hold still
    Connection conn(kChip);
    ASSERT_TRUE(conn) << TakeErrorText();
    std::vector<uint8_t> before(static_cast<size_t>(c.count));
    std::vector<uint8_t> asked(static_cast<size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
        before[static_cast<size_t>(i)] = static_cast<uint8_t>(0x11 * (i % 15 + 1));
        asked[static_cast<size_t>(i)] = static_cast<uint8_t>(0xAA + i);
    }
    auto access = [&] {
        std::vector<uint8_t> got(asked.size());
        return c.read ? conn.Read(kReg, got.data(), c.count)
                      : conn.Write(kReg, asked.data(), c.count);
    };
    pvsim_clear_records();
    ASSERT_EQ(access(), 1) << TakeErrorText();
    const int length = static_cast<int>(WrittenStreams().back().size() / 2);
    const int packet = c.bench != nullptr ? 64 : 512;
    ASSERT_TRUE(c.anyByte || length > packet) << "no packet boundary inside the stream";
    ASSERT_EQ(pvsim_set_fault("write_cut_any", c.anyByte ? 1 : 0), 1);

    // A face that splits a write into USB transfers cuts each transfer at most at the limit.
    const int end = kBackend.writeChunk > 0 ? std::min(length, kBackend.writeChunk) : length;
    int cuts = 0;
    for (int limit = c.anyByte ? 1 : packet; limit < end; limit += c.anyByte ? 1 : packet) {
        SCOPED_TRACE("cut after " + std::to_string(limit) + " of " + std::to_string(length));
        ASSERT_EQ(pvsim_chip_write(kChip, kReg, before.data(), c.count), 1);
        const std::vector<uint8_t> image = ChipImage();
        ASSERT_EQ(pvsim_set_fault("write_limit", limit), 1);
        EXPECT_EQ(access(), 0);
        TakeErrorText();
        ASSERT_EQ(pvsim_set_fault("write_limit", 0), 1);
        uint8_t id[2] = {};
        ASSERT_EQ(conn.Read(0x00FD, id, 2), 1) << TakeErrorText();  // resyncs first
        const std::vector<uint8_t> after = ChipImage();
        for (int r = 0; r < kRegisters; ++r) {
            const int i = r - kReg;
            const uint8_t now = after[static_cast<size_t>(r)];
            if (!c.read && i >= 0 && i < c.count) {
                const uint8_t old = before[static_cast<size_t>(i)];
                const uint8_t wanted = asked[static_cast<size_t>(i)];
                EXPECT_TRUE(now == old || now == wanted)
                    << std::hex << "register 0x" << r << " holds 0x" << int{now} << ", neither 0x"
                    << int{old} << " nor 0x" << int{wanted};
            } else {
                EXPECT_EQ(now, image[static_cast<size_t>(r)]) << std::hex << "register 0x" << r;
            }
        }
        ++cuts;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(cuts, 0);
}

constexpr const char* kFt2232d =
    "[Adapter0]\ndescription = FT2232H MiniModule A\ntype = 4\n"
    "[Chip0]\naddress = 0x2C\n";

INSTANTIATE_TEST_SUITE_P(Cuts, CutWrite,
                         testing::Values(
                             // four registers, every byte of the stream
                             CutCase{"FourRegistersAnyByte", nullptr, 0x140, 4, true, false},
                             // the 64-byte packets of an FT2232D: a stream of many boundaries, at
                             // every place in a byte's commands as the transactions shift them
                             CutCase{"WholePageFt2232dPackets", kFt2232d, 0x100, 256, false, false},
                             // the 512-byte packets of an FT2232H
                             CutCase{"WholePageFt2232hPackets", nullptr, 0x100, 256, false, false},
                             // a read cut anywhere changes nothing
                             CutCase{"ReadAnyByte", nullptr, 0x140, 4, true, true}),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace linktest

// The MPSSE bytes of the I2C primitives, as pin states and clock commands. The simulated bench
// checks what reaches the bus; these pin what a real adapter needs beyond that, such as the
// send-immediate after every read.

#include <gtest/gtest.h>

#include <vector>

#include "link/my_ft_i2c.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One pin state of the low byte, repeated.
Bytes Pins(uint8_t value, uint8_t dir, int times = 1) {
    Bytes bytes;
    for (int i = 0; i < times; ++i) {
        // Element by element: GCC 12 at -O3 warns falsely on inserting a braced list.
        bytes.push_back(0x80);
        bytes.push_back(value);
        bytes.push_back(dir);
    }
    return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes Commands(const CMyFtI2c& adapter) {
    const CmdBuffer& c = adapter.Commands();
    return Bytes(c.Data(), c.Data() + c.Length());
}

// Pin values: bit 0 SCL, bit 1 SDA; directions 0x0B drive both, 0x09 SDA released.
TEST(I2cStream, StartAndStop) {
    CMyFtI2c adapter;
    adapter.Start();
    EXPECT_EQ(Commands(adapter), Cat({Pins(0x02, 0x0B), Pins(0x03, 0x0B, 5),  // idle, held
                                      Pins(0x01, 0x0B, 5),                    // SDA falls
                                      Pins(0x00, 0x0B, 5)}));                 // SCL falls
    EXPECT_EQ(adapter.Commands().Length(), 48);
    EXPECT_EQ(adapter.ReplyKinds().Length(), 0);

    CMyFtI2c other;
    other.Stop();
    EXPECT_EQ(Commands(other), Cat({Pins(0x00, 0x0B, 6),  // both low
                                    Pins(0x01, 0x0B, 5),  // SCL rises
                                    Pins(0x03, 0x0B, 5),  // SDA rises: STOP
                                    Pins(0x03, 0x08)}));  // both released
    EXPECT_EQ(other.Commands().Length(), 51);
}

TEST(I2cStream, WriteByteReadsTheAcknowledge) {
    CMyFtI2c adapter;
    adapter.WriteByte(0xA5);
    EXPECT_EQ(Commands(adapter), Cat({Pins(0x00, 0x0B),
                                      {0x11, 0x00, 0x00, 0xA5},  // 8 bits out
                                      Pins(0x00, 0x09),
                                      {0x22, 0x00, 0x87},  // 1 bit in, flush
                                      Pins(0x00, 0x09)}));
    EXPECT_EQ(adapter.ReplyKinds().Length(), 1);
    EXPECT_EQ(adapter.ReplyKinds()[0], CMyFtI2c::kAckReply);
}

TEST(I2cStream, ReadByteAcknowledgesEvenTheLast) {
    struct Case {
        int last;
        bool keep;
        uint8_t kind;
    };
    // The byte a read of three or more sends ahead of the data is clocked in the same way and
    // only marked to be dropped.
    const Case cases[] = {{0, true, CMyFtI2c::kDataReply},
                          {1, true, CMyFtI2c::kDataReply},
                          {0, false, CMyFtI2c::kDroppedReply}};
    for (const Case& c : cases) {
        CMyFtI2c adapter;
        adapter.ReadByte(c.last, c.keep);
        const uint8_t ackByte = c.last ? 0x01 : 0x00;  // bit 7 is what goes out: low either way
        EXPECT_EQ(Commands(adapter), Cat({Pins(0x00, 0x09),
                                          {0x24, 0x00, 0x00, 0x87},  // 8 bits in, flush
                                          Pins(0x00, 0x0B),
                                          {0x13, 0x00, ackByte},  // 1 bit out
                                          Pins(0x00, 0x0B, 5)}))
            << "last " << c.last << " keep " << c.keep;
        EXPECT_EQ(adapter.ReplyKinds().Length(), 1);
        EXPECT_EQ(adapter.ReplyKinds()[0], c.kind);
    }
}

}  // namespace

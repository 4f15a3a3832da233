#pragma once

#include <cstdint>
#include <initializer_list>

// A growable byte buffer for MPSSE command streams and their bookkeeping. The first 256 bytes
// live inline; past that the data moves to a heap block of 4096 bytes that grows by 4096.
// Readers address entries by index: growth moves the data, so pointers into it do not last.
class CmdBuffer {
public:
    static constexpr int kInlineSize = 256;
    static constexpr int kBlockSize = 4096;

    CmdBuffer() = default;
    ~CmdBuffer();
    CmdBuffer(const CmdBuffer&) = delete;
    CmdBuffer& operator=(const CmdBuffer&) = delete;

    void Append(uint8_t byte);
    void Append(std::initializer_list<uint8_t> bytes);
    // Appends one MPSSE command so that it does not straddle a USB packet boundary
    // (kPacketBytes): where it would, the packet is first filled with LoopbackOff, a command of
    // one byte that changes nothing (loopback is off). A write the USB cuts where a bulk
    // transfer stops then never leaves the engine inside a command.
    void AppendCommand(std::initializer_list<uint8_t> command);
    // The smallest bulk packet of the adapters (a full-speed FT2232D, or any chip behind a
    // full-speed hub); the 512 bytes of high speed are a multiple of it.
    static constexpr int kPacketBytes = 64;
    // Back to the inline storage, empty.
    void Reset();

    const uint8_t* Data() const { return data_; }
    int Length() const { return length_; }
    int Capacity() const { return capacity_; }
    uint8_t operator[](int index) const { return data_[index]; }

private:
    void Grow();

    uint8_t inline_[kInlineSize] = {};
    uint8_t* data_ = inline_;
    int capacity_ = kInlineSize;
    int length_ = 0;
};

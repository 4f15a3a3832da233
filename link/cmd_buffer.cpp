/*
 * Collects bytes through the one-byte Append, which leaves length_ below capacity_ whenever it
 * returns. Comparing data_ with inline_ tells whether there is a heap block to free.
 */
#include "link/cmd_buffer.h"

#include <cstring>

#include "link/mpsse.h"

CmdBuffer::~CmdBuffer() {
    if (data_ != inline_) {
        delete[] data_;
    }
}

void CmdBuffer::Append(uint8_t byte) {
    data_[length_++] = byte;
    // Grow as soon as the buffer is full, so the next append always has room.
    if (length_ == capacity_) {
        Grow();
    }
}

void CmdBuffer::Append(std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        Append(byte);
    }
}

void CmdBuffer::AppendCommand(std::initializer_list<uint8_t> command) {
    const int size = static_cast<int>(command.size());
    const int used = length_ % kPacketBytes;
    // At length 62 a 3-byte command gets two filler bytes and starts at 64; at 61 it fits exactly.
    // A command over 64 bytes fits no packet, so it is not padded.
    if (used + size > kPacketBytes && size <= kPacketBytes) {
        for (int i = used; i < kPacketBytes; ++i) {
            Append(mpsse::LoopbackOff);
        }
    }
    Append(command);
}

void CmdBuffer::Reset() {
    if (data_ != inline_) {
        delete[] data_;
    }
    data_ = inline_;
    capacity_ = kInlineSize;
    length_ = 0;
}

void CmdBuffer::Grow() {
    const int newCapacity = data_ == inline_ ? kBlockSize : capacity_ + kBlockSize;
    uint8_t* block = new uint8_t[newCapacity];
    std::memcpy(block, data_, static_cast<size_t>(capacity_));
    if (data_ != inline_) {
        delete[] data_;
    }
    data_ = block;
    capacity_ = newCapacity;
}

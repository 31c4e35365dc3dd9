/*
 * Implements a growable block that is written backwards and a bounded cursor that reads forwards.
 * Encoders go through PutByte and PutBytes, which reserve room and may grow the block. Decoders go
 * through GetByte and Take, with EnterElement and LeaveElement called in pairs around each
 * constructed value. Each pair narrows the limit and nesting depth, then restores them.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"

#include <cstring>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

BER_Buffer::BER_Buffer() : BER_Buffer(kInitialCapacity) {}

BER_Buffer::BER_Buffer(std::uint32_t capacity)
    : capacity_(capacity == 0 ? 1 : capacity), writePos_(capacity_) {
    if (capacity_ > kMaxCapacity) throw BER_Error(BER_Error::kTooLarge);
    block_.reset(new std::uint8_t[capacity_ + 1]);
}

BER_Buffer::BER_Buffer(const std::uint8_t* bytes, std::uint32_t length)
    : capacity_(length), writePos_(length), length_(length), limit_(length) {
    block_.reset(new std::uint8_t[static_cast<std::size_t>(length) + 1]);
    if (length != 0) std::memcpy(block_.get(), bytes, length);
    block_[length] = 0;
}

BER_Buffer::~BER_Buffer() = default;

void BER_Buffer::Grow(std::uint32_t n) {
    // Computed in 64 bits, so a huge n cannot wrap before the kMaxCapacity check. Example:
    // capacity 500, writePos 10 (490 bytes written), Grow(20) gives shift 120 and capacity 620.
    // The 490 bytes move to index 131, and writePos becomes 130.
    const std::uint64_t shift = static_cast<std::uint64_t>(n) + kGrowthSlack;
    const std::uint64_t newCapacity = capacity_ + shift;
    if (newCapacity > kMaxCapacity) throw BER_Error(BER_Error::kTooLarge);
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[newCapacity + 1]);
    // Everything written keeps its distance from the end of the block.
    const std::uint32_t used = Size();
    if (used != 0) std::memcpy(bigger.get() + shift + writePos_ + 1, Data(), used);
    block_ = std::move(bigger);
    capacity_ = static_cast<std::uint32_t>(newCapacity);
    writePos_ += static_cast<std::uint32_t>(shift);
}

void BER_Buffer::PutBytes(const std::uint8_t* bytes, std::uint32_t n) {
    if (n == 0) return;
    Reserve(n);
    // Stepping back first lets the n bytes land from writePos_ + 1 in their given order.
    writePos_ -= n;
    std::memcpy(block_.get() + writePos_ + 1, bytes, n);
}

std::uint8_t BER_Buffer::PeekByte() const {
    if (cursor_ >= limit_) ThrowTruncated();
    return block_[cursor_];
}

const std::uint8_t* BER_Buffer::Take(std::uint32_t n) {
    // Written as a subtraction, so a large n cannot wrap cursor_ + n around and slip under the
    // limit.
    if (n > limit_ - cursor_) ThrowTruncated();
    const std::uint8_t* p = block_.get() + cursor_;
    cursor_ += n;
    return p;
}

void BER_Buffer::MoveTo(std::uint32_t position) {
    if (position <= limit_) cursor_ = position;
}

std::uint32_t BER_Buffer::EnterElement(std::uint32_t length) {
    if (length > limit_ - cursor_) ThrowTruncated();
    if (depth_ >= kMaxNesting) throw BER_Error(BER_Error::kTooDeep);
    ++depth_;
    const std::uint32_t previous = limit_;
    limit_ = cursor_ + length;
    return previous;
}

void BER_Buffer::LeaveElement(std::uint32_t previousLimit) {
    if (depth_ != 0) --depth_;
    // Only a limit between the current one and the received length is restored; any other value
    // leaves the limit unchanged.
    if (previousLimit >= limit_ && previousLimit <= length_) limit_ = previousLimit;
}

void BER_Buffer::ThrowTruncated() {
    throw BER_Error(BER_Error::kTruncated);
}

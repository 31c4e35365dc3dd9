#pragma once
// The one buffer every BER value is encoded into or decoded from.
//
// Encoding writes backwards from the high end of one block, so that a constructed value's length
// is known when it is written and an APDU is produced in one pass:
//
//     block: [ spare | free ...      | written octets      ]
//              0       writePos ^    ^ Data()             ^ capacity (last byte of the block)
//
//   a value is written as contents first, then its length octets in front of them, then its
//   identifier octets in front of those; a constructed value writes its elements last to first
//   and then the length of everything written since its start (SizeSince). Every write checks
//   for room and grows the block, keeping what was written at the same distance from its end.
//
// Decoding works on a copy of the received octets through a cursor that only moves forward and a
// limit it may never pass: the end of the octets, narrowed to the end of each constructed value
// while that value is being read (EnterElement / LeaveElement, used by BER_SequenceReader).
// Every read past the limit throws BER_Error kTruncated instead of touching memory.

#include <cstdint>
#include <memory>

class BER_Buffer {
public:
    // A fresh encoding buffer holds this many bytes before it first grows.
    static constexpr std::uint32_t kInitialCapacity = 500;
    // Every growth adds the bytes asked for and this many more.
    static constexpr std::uint32_t kGrowthSlack = 100;
    // No encoding grows past this; nothing the console encodes comes near it.
    static constexpr std::uint32_t kMaxCapacity = 64u * 1024u * 1024u;
    // Constructed values nested deeper than this are refused by the decoders.
    static constexpr std::uint32_t kMaxNesting = 32;

    // For encoding, with room for kInitialCapacity bytes.
    BER_Buffer();
    // For encoding, with room for `capacity` bytes (at least 1).
    explicit BER_Buffer(std::uint32_t capacity);
    // For decoding a copy of `length` bytes.
    BER_Buffer(const std::uint8_t* bytes, std::uint32_t length);
    virtual ~BER_Buffer();
    BER_Buffer(const BER_Buffer&) = delete;
    BER_Buffer& operator=(const BER_Buffer&) = delete;

    // ---- encoding
    // Bytes encoded so far.
    std::uint32_t Size() const { return capacity_ - writePos_; }
    // The length of what was written since Size() returned `mark`.
    std::uint32_t SizeSince(std::uint32_t mark) const { return Size() - mark; }
    // True when writing n more bytes needs a larger block.
    bool NeedsGrow(std::uint32_t n) const { return n >= writePos_; }
    // Enlarges the block by n + kGrowthSlack bytes, keeping what was written.
    void Grow(std::uint32_t n);
    // Makes room for n more bytes.
    void Reserve(std::uint32_t n) {
        if (NeedsGrow(n)) Grow(n);
    }
    // Writes one byte in front of what is written.
    void PutByte(std::uint8_t byte) {
        Reserve(1);
        block_[writePos_--] = byte;
    }
    // Writes n bytes, in their order, in front of what is written.
    void PutBytes(const std::uint8_t* bytes, std::uint32_t n);
    // The first encoded byte; Size() bytes follow it.
    const std::uint8_t* Data() const { return block_.get() + writePos_ + 1; }
    std::uint32_t Capacity() const { return capacity_; }

    // ---- decoding
    // Offset of the cursor from the first received byte.
    std::uint32_t Position() const { return cursor_; }
    // Bytes left before the limit.
    std::uint32_t Remaining() const { return limit_ - cursor_; }
    std::uint32_t Limit() const { return limit_; }
    bool AtEnd() const { return cursor_ >= limit_; }
    // Bytes received.
    std::uint32_t Length() const { return length_; }
    // The byte at the cursor, without moving it.
    std::uint8_t PeekByte() const;
    std::uint8_t GetByte() {
        if (cursor_ >= limit_) ThrowTruncated();
        return block_[cursor_++];
    }
    // The n bytes at the cursor, which moves past them. The pointer stays valid as long as the
    // buffer lives.
    const std::uint8_t* Take(std::uint32_t n);
    void Skip(std::uint32_t n) { Take(n); }
    // Puts the cursor at an offset it had before (a peek) or forward to one within the limit;
    // an offset past the limit is ignored.
    void MoveTo(std::uint32_t position);
    // Narrows the limit to the next `length` bytes, the contents of a constructed value, and
    // returns the limit to give back to LeaveElement. Throws when the contents run past the
    // current limit or when values are nested deeper than kMaxNesting.
    std::uint32_t EnterElement(std::uint32_t length);
    void LeaveElement(std::uint32_t previousLimit);

private:
    [[noreturn]] static void ThrowTruncated();

    std::unique_ptr<std::uint8_t[]> block_;  // capacity + 1 bytes
    std::uint32_t capacity_ = 0;
    std::uint32_t writePos_ = 0;  // encoding: index of the next free byte
    std::uint32_t length_ = 0;    // decoding: bytes received
    std::uint32_t cursor_ = 0;    // decoding: index of the next byte to read
    std::uint32_t limit_ = 0;     // decoding: index the cursor may not pass
    std::uint32_t depth_ = 0;     // decoding: constructed values entered
};

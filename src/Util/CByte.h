#pragma once
// Growable byte buffer that framers and codecs fill byte by byte. A fixed buffer works over
// storage it does not own (FixedCByte places it behind the object), never grows, and drops what
// does not fit.

#include <array>
#include <cstddef>
#include <cstdint>

class CByte {
public:
    static constexpr std::uint32_t kInitialBytes = 16;

    CByte();
    explicit CByte(std::uint32_t capacity);
    CByte(const CByte& other);
    CByte& operator=(const CByte& other);
    virtual ~CByte();

    // Appends one byte; a full fixed buffer drops it.
    void Add(std::uint8_t byte);
    // Replaces the contents with n bytes of `bytes` from `offset`; a fixed buffer keeps at most
    // its capacity.
    void Set(const std::uint8_t* bytes, std::uint32_t offset, std::uint32_t n);
    // Appends n bytes of `bytes` from `offset`; a fixed buffer ignores it.
    void Append(const std::uint8_t* bytes, std::uint32_t offset, std::uint32_t n);
    void Clear() { size_ = 0; }

    std::uint32_t Size() const { return size_; }
    std::uint32_t Capacity() const { return capacity_; }
    bool IsFixed() const { return fixed_; }
    std::uint8_t* Data() { return data_; }
    const std::uint8_t* Data() const { return data_; }

protected:
    // Over `n` bytes of storage owned by a derived object; size = capacity = n.
    CByte(std::uint8_t* storage, std::uint32_t n, bool fixed);

private:
    void Grow(std::uint32_t needed);

    bool fixed_ = false;
    bool owned_ = true;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint8_t* data_ = nullptr;
};

// The storage of a FixedCByte, a base of its own so that it exists before the CByte part.
template <std::uint32_t N>
struct FixedCByteStorage {
    std::array<std::uint8_t, N> storage{};
};

template <std::uint32_t N>
class FixedCByte : private FixedCByteStorage<N>, public CByte {
public:
    explicit FixedCByte(bool fixed = true)
        : FixedCByteStorage<N>(), CByte(FixedCByteStorage<N>::storage.data(), N, fixed) {}
    FixedCByte(const FixedCByte&) = delete;
    FixedCByte& operator=(const FixedCByte&) = delete;
};

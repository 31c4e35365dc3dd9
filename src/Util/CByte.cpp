/*
 * Keeps a byte array with a size and a capacity. Owned heap storage doubles as it grows, while a
 * fixed buffer stays at its capacity. Storage handed over by the protected constructor is never
 * freed, and a non-fixed buffer's first growth moves its bytes to the heap, which it then owns.
 */
#include "Util/CByte.h"

#include <cstdlib>
#include <cstring>

CByte::CByte() : CByte(kInitialBytes) {}

// capacity_ is declared before data_, so it already holds the value with 0 raised to 16 when
// malloc reads it.
CByte::CByte(std::uint32_t capacity)
    : capacity_(capacity == 0 ? kInitialBytes : capacity),
      data_(static_cast<std::uint8_t*>(std::malloc(capacity_))) {
    if (data_ == nullptr) std::abort();
}

CByte::CByte(std::uint8_t* storage, std::uint32_t n, bool fixed)
    : fixed_(fixed), owned_(false), size_(n), capacity_(n), data_(storage) {}

// The copy is always owned and growable, even when the source is fixed, with room for 16 bytes
// when the source is empty.
CByte::CByte(const CByte& other) : CByte(other.size_ == 0 ? kInitialBytes : other.size_) {
    std::memcpy(data_, other.data_, other.size_);
    size_ = other.size_;
}

// This object's own fixedness is kept, so a fixed target takes at most its capacity.
CByte& CByte::operator=(const CByte& other) {
    if (this != &other) Set(other.data_, 0, other.size_);
    return *this;
}

CByte::~CByte() {
    if (owned_) std::free(data_);
}

void CByte::Grow(std::uint32_t needed) {
    if (needed <= capacity_) return;
    // The doubling is done in 64 bits. For example, capacity 16 and needed 17 give 32, while
    // needed 40 gives 40.
    std::uint64_t bytes = static_cast<std::uint64_t>(capacity_) * 2;
    if (bytes < needed) bytes = needed;
    if (bytes < kInitialBytes) bytes = kInitialBytes;
    auto* d = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (d == nullptr) std::abort();
    if (size_ != 0) std::memcpy(d, data_, size_);
    if (owned_) std::free(data_);
    data_ = d;
    owned_ = true;
    capacity_ = static_cast<std::uint32_t>(bytes);
}

void CByte::Add(std::uint8_t byte) {
    if (size_ == capacity_) {
        if (fixed_) return;
        Grow(size_ + 1);
    }
    data_[size_++] = byte;
}

void CByte::Set(const std::uint8_t* bytes, std::uint32_t offset, std::uint32_t n) {
    if (bytes == nullptr) n = 0;
    if (fixed_) {
        if (n > capacity_) n = capacity_;
    } else {
        Grow(n);
    }
    if (n != 0) std::memmove(data_, bytes + offset, n);
    size_ = n;
}

void CByte::Append(const std::uint8_t* bytes, std::uint32_t offset, std::uint32_t n) {
    if (fixed_ || bytes == nullptr || n == 0) return;
    Grow(size_ + n);
    std::memcpy(data_ + size_, bytes + offset, n);
    size_ += n;
}

/*
 * Packs and unpacks byte streams with the prefix code described in the header. Compress walks the
 * input greedily, trying in order a run of equal bytes, a run of equal words, a run of equal
 * double words, a byte followed by three or one zero bytes, and finally a single byte. Each choice
 * writes its prefix and fields through PutBits, and FinishPacked pads the result. Expand reads the
 * same prefixes bit by bit through GetBits and rebuilds the bytes through Emit, which enforces the
 * size cap. Both reset their cursor fields, so one object can be reused.
 */
#include "Drivers/Io/ConverteTipos.h"

namespace {

// Run lengths fit the 4-bit count fields: byte runs of 3..18 are sent as run - 3 (0..15), value
// runs of 2..17 as run - 2.
constexpr std::uint32_t kMaxByteRun = 18;
constexpr std::uint32_t kMinByteRun = 3;
constexpr std::uint32_t kMaxValueRun = 17;
constexpr std::uint32_t kMinValueRun = 2;

// How many equal values of `width` bytes start at i (the first included). A following value
// counts only while at least one more input byte lies after it.
std::uint32_t ValueRun(const std::uint8_t* b, std::uint32_t n, std::uint32_t i,
                       std::uint32_t width) {
    // Fewer than width bytes are left, so no value starts here.
    if (i + width > n) return 0;
    std::uint32_t count = 1;
    for (std::uint32_t j = i + width; count < kMaxValueRun && j + width < n; j += width) {
        bool equal = true;
        for (std::uint32_t k = 0; k < width; ++k) {
            if (b[j + k] != b[i + k]) {
                equal = false;
                break;
            }
        }
        if (!equal) break;
        ++count;
    }
    return count;
}

}  // namespace

void ConverteTipos::PutBits(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
        if ((value >> i) & 1u)
            bitBuffer_ = static_cast<std::uint8_t>(bitBuffer_ | (1u << bitCount_));
        if (++bitCount_ == 8) {
            packed_.Add(bitBuffer_);
            bitBuffer_ = 0;
            bitCount_ = 0;
        }
    }
}

void ConverteTipos::FinishPacked() {
    // Example: 13 bits written leave one packed byte and bitCount_ at 5. The 1 bit makes 6, two
    // zero bits complete byte two, and the size is then even, so no zero byte follows.
    if (bitCount_ != 0 || (packed_.Size() & 1u) != 0) {
        PutBits(1, 1);
        if (bitCount_ != 0) PutBits(0, 8 - bitCount_);
        if ((packed_.Size() & 1u) != 0) packed_.Add(0);
    }
}

void ConverteTipos::Compress(const std::uint8_t* b, std::uint32_t words) {
    packed_.Clear();
    bitBuffer_ = 0;
    bitCount_ = 0;
    // A null pointer compresses as empty input, and the output stays empty because FinishPacked
    // adds nothing when no bits are pending and the size is zero.
    const std::uint32_t n = b == nullptr ? 0 : words * 2;
    std::uint32_t i = 0;
    while (i < n) {
        std::uint32_t run = 1;
        while (run < kMaxByteRun && i + run < n && b[i + run] == b[i])
            ++run;
        if (run >= kMinByteRun) {
            // 0x11 in 5 bits, least significant first, sends 1 0 0 0 1. Likewise 0x21 in 6 bits
            // sends 1 0 0 0 0 1, 0x01 sends 1 0 0 0 0 0, 9 in 4 bits sends 1 0 0 1, 3 in 2 bits
            // sends 1 1, and 5 in 3 bits sends 1 0 1. Example: 07 07 07 07 is a run of 4, sent as
            // c = 1 and v = 07.
            PutBits(0x11, 5);
            PutBits(run - kMinByteRun, 4);
            PutBits(b[i], 8);
            i += run;
            continue;
        }
        // Example: 01 02 01 02 01 02 gives a word run of only 2, covering four bytes, because the
        // third pair has no byte after it. The last 01 and 02 then go out as single bytes.
        run = ValueRun(b, n, i, 2);
        if (run >= kMinValueRun) {
            PutBits(0x21, 6);
            PutBits(run - kMinValueRun, 4);
            PutBits(b[i], 8);
            PutBits(b[i + 1], 8);
            i += 2 * run;
            continue;
        }
        run = ValueRun(b, n, i, 4);
        if (run >= kMinValueRun) {
            PutBits(0x01, 6);
            PutBits(run - kMinValueRun, 4);
            for (std::uint32_t k = 0; k < 4; ++k)
                PutBits(b[i + k], 8);
            i += 4 * run;
            continue;
        }
        // Example: 05 00 00 00 with no repeat becomes prefix 1 0 0 1 and 8 bits, 12 bits in place
        // of 32.
        if (i + 3 < n && b[i + 1] == 0 && b[i + 2] == 0 && b[i + 3] == 0) {
            PutBits(9, 4);
            PutBits(b[i], 8);
            i += 4;
        } else if (i + 1 < n && b[i + 1] == 0) {
            PutBits(3, 2);
            PutBits(b[i], 8);
            i += 2;
        } else {
            // Bytes below 0x80 cost 8 bits (0 then 7 bits); higher ones cost 10 bits (1 0 1 then
            // the low 7 bits), and Expand restores bit 7.
            if (b[i] < 0x80) {
                PutBits(0, 1);
            } else {
                PutBits(5, 3);
            }
            PutBits(b[i] & 0x7F, 7);
            i += 1;
        }
    }
    FinishPacked();
}

bool ConverteTipos::GetBits(const std::uint8_t* bytes, std::uint32_t n, int bits,
                            std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < bits; ++i) {
        if (readUsed_ == 8) {
            // Returns false as soon as a field would run past n bytes, and every caller then ends
            // Expand, dropping the partial value.
            if (readPos_ >= n) return false;
            readByte_ = bytes[readPos_++];
            readUsed_ = 0;
        }
        value |= static_cast<std::uint32_t>((readByte_ >> readUsed_) & 1u) << i;
        ++readUsed_;
    }
    return true;
}

bool ConverteTipos::Emit(std::uint8_t byte) {
    if (unpacked_.Size() >= kMaxExpandedBytes) return false;
    unpacked_.Add(byte);
    return true;
}

bool ConverteTipos::Expand(const std::uint8_t* bytes, std::uint32_t n) {
    unpacked_.Clear();
    readPos_ = 0;
    readByte_ = 0;
    // readUsed_ at 8 makes the first GetBits fetch byte 0.
    readUsed_ = 8;
    if (bytes == nullptr) return true;
    std::uint32_t bit = 0;
    std::uint32_t v = 0;
    std::uint32_t c = 0;
    for (;;) {
        // Every exit for lack of input returns true, so a truncated last code, including the
        // padding FinishPacked leaves, is dropped without error.
        if (!GetBits(bytes, n, 1, bit)) return true;
        if (bit == 0) {
            if (!GetBits(bytes, n, 7, v)) return true;
            if (!Emit(static_cast<std::uint8_t>(v))) return false;
            continue;
        }
        if (!GetBits(bytes, n, 1, bit)) return true;
        if (bit == 1) {
            if (!GetBits(bytes, n, 8, v)) return true;
            if (!Emit(static_cast<std::uint8_t>(v)) || !Emit(0)) return false;
            continue;
        }
        if (!GetBits(bytes, n, 1, bit)) return true;
        if (bit == 1) {
            if (!GetBits(bytes, n, 7, v)) return true;
            if (!Emit(static_cast<std::uint8_t>(v | 0x80))) return false;
            continue;
        }
        if (!GetBits(bytes, n, 1, bit)) return true;
        if (bit == 1) {
            if (!GetBits(bytes, n, 8, v)) return true;
            if (!Emit(static_cast<std::uint8_t>(v)) || !Emit(0) || !Emit(0) || !Emit(0)) {
                return false;
            }
            continue;
        }
        if (!GetBits(bytes, n, 1, bit)) return true;
        if (bit == 1) {
            if (!GetBits(bytes, n, 4, c) || !GetBits(bytes, n, 8, v)) return true;
            // c comes from 4 bits, so this emits 3..18 copies.
            for (std::uint32_t k = 0; k < c + kMinByteRun; ++k) {
                if (!Emit(static_cast<std::uint8_t>(v))) return false;
            }
            continue;
        }
        if (!GetBits(bytes, n, 1, bit)) return true;
        // After the five prefix bits 1 0 0 0 0, the sixth selects the width: 1 for word runs and 0
        // for double-word runs, matching 0x21 and 0x01 in Compress.
        const std::uint32_t width = bit == 1 ? 2 : 4;
        std::uint8_t value[4] = {};
        if (!GetBits(bytes, n, 4, c)) return true;
        for (std::uint32_t k = 0; k < width; ++k) {
            if (!GetBits(bytes, n, 8, v)) return true;
            value[k] = static_cast<std::uint8_t>(v);
        }
        for (std::uint32_t r = 0; r < c + kMinValueRun; ++r) {
            for (std::uint32_t k = 0; k < width; ++k) {
                if (!Emit(value[k])) return false;
            }
        }
    }
}

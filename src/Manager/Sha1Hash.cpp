/*
 * Computes a SHA-1 digest in pieces. Reset loads the starting state. Update gathers bytes into a
 * 64-byte buffer and runs Transform on each full block, while keeping the message length as a
 * 64-bit bit count. Final pads the message, appends that length, stores the 20-byte digest and
 * clears the running state. GetHash and both ReportHash forms only read the stored digest.
 * HashFile feeds a file through Update. Calls go Reset (the constructor does it), then Update or
 * HashFile, then Final, then the reports; a new message needs Reset after Final.
 */
#include "Manager/Sha1Hash.h"

#include <cstdio>
#include <cstring>

#include "Platform/FileSystem.h"
#include "Util/BString.h"

namespace {

constexpr std::uint32_t kInitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                            0xC3D2E1F0u};
constexpr std::uint32_t kRound[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

// Rotates left by n bits. n is only ever 1, 5 or 30 here; an n of 0 would shift by 32, which C++
// leaves undefined.
inline std::uint32_t Rol(std::uint32_t v, unsigned n) {
    return (v << n) | (v >> (32 - n));
}

// Clears memory in a way the compiler does not drop as a dead store.
void Wipe(void* p, std::size_t n) {
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    while (n-- != 0)
        *v++ = 0;
}

}  // namespace

// The digest is cleared first, so GetHash or ReportHash before any Final gives zero bytes rather
// than leftover memory.
Sha1Hash::Sha1Hash() {
    Wipe(digest_, sizeof(digest_));
    Reset();
}

Sha1Hash::~Sha1Hash() {
    Reset();
    Wipe(digest_, sizeof(digest_));
}

// Leaves digest_ alone: the previous message's digest still reports until the next Final replaces
// it.
void Sha1Hash::Reset() {
    std::memcpy(state_, kInitialState, sizeof(state_));
    count_[0] = count_[1] = 0;
    Wipe(buffer_, sizeof(buffer_));
    Wipe(schedule_, sizeof(schedule_));
}

// Mixes one 64-byte block into the five state words. The block's bytes are read as 16 big-endian
// words.
void Sha1Hash::Transform(const std::uint8_t block[kBlockBytes]) {
    // The schedule is kept as a 16-word ring: word t lives at t & 15.
    std::uint32_t* w = schedule_;
    for (int t = 0; t < 16; ++t) {
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
    }
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
        if (t >= 16) {
            // In the ring, words t-3, t-8, t-14 and t-16 sit at (t+13)&15, (t+8)&15, (t+2)&15 and
            // t&15. The new word overwrites the slot of t-16, which is no longer needed. Example:
            // t=16 reads w[13], w[8], w[2] and w[0], and writes w[0].
            w[t & 15] = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        }
        std::uint32_t f;
        // There are four rounds of 20 steps, each with its own function, and kRound[t / 20] picks
        // that round's constant.
        if (t < 20) {
            f = (b & c) | (~b & d);
        } else if (t < 40) {
            f = b ^ c ^ d;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
        } else {
            f = b ^ c ^ d;
        }
        const std::uint32_t temp = Rol(a, 5) + f + e + w[t & 15] + kRound[t / 20];
        e = d;
        d = c;
        c = Rol(b, 30);
        b = a;
        a = temp;
    }
    // The block's result is added to the state mod 2^32, so each block builds on all the blocks
    // before it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void Sha1Hash::Update(const void* bytes, std::size_t length) {
    if (bytes == nullptr || length == 0) return;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(bytes);
    // The bytes already waiting in the buffer are the bit count / 8, mod 64. Example: after 70
    // bytes the count is 560 bits, 560 >> 3 = 70 and 70 & 63 = 6.
    std::size_t used = (count_[0] >> 3) & (kBlockBytes - 1);
    // The whole length is added to the count before copying. The 64-bit sum carries from the low
    // word into the high word.
    const std::uint64_t bits =
        (std::uint64_t{count_[1]} << 32 | count_[0]) + (static_cast<std::uint64_t>(length) << 3);
    count_[0] = static_cast<std::uint32_t>(bits);
    count_[1] = static_cast<std::uint32_t>(bits >> 32);
    while (length != 0) {
        // Takes what fills the buffer's free room, or the rest of the input if that is less.
        const std::size_t take = kBlockBytes - used < length ? kBlockBytes - used : length;
        std::memcpy(buffer_ + used, in, take);
        used += take;
        in += take;
        length -= take;
        if (used == kBlockBytes) {
            Transform(buffer_);
            used = 0;
        }
    }
}

void Sha1Hash::Final() {
    // The length is captured before padding because the two Updates below add their own bytes to
    // count_.
    std::uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<std::uint8_t>(count_[1] >> (24 - 8 * i));
        length[4 + i] = static_cast<std::uint8_t>(count_[0] >> (24 - 8 * i));
    }
    static const std::uint8_t kPad[kBlockBytes] = {0x80};
    const std::size_t used = (count_[0] >> 3) & (kBlockBytes - 1);
    // Pads until 56 bytes sit in the block, leaving 8 for the length. Example: used 3 gives 53
    // bytes of padding; used 60 gives 60 bytes, ending 56 bytes into a second block. The padding
    // is always 1 to 64 bytes, so it fits in kPad.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(kPad, padLength);
    Update(length, sizeof(length));
    // Byte i comes from word i / 4, high byte first. Example: i=5 takes word 1 shifted right by
    // 16.
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        digest_[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    Wipe(state_, sizeof(state_));
    Wipe(count_, sizeof(count_));
    Wipe(buffer_, sizeof(buffer_));
    Wipe(schedule_, sizeof(schedule_));
}

void Sha1Hash::ReportHash(char* out, int form) const {
    if (out == nullptr) return;
    BString text;
    ReportHash(text, form);
    // An unknown form leaves the text empty, so out receives just a terminator.
    std::memcpy(out, text.c_str(), text.Length() + 1);
}

bool Sha1Hash::ReportHash(BString& out, int form) const {
    out.Empty();
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        switch (form) {
            case kHexBlanks:
                // 20 pairs plus 19 blanks makes 59 characters.
                out.AppendFormat(i == 0 ? "%02X" : " %02X", unsigned{digest_[i]});
                break;
            case kDecimalBlanks:
                out.AppendFormat(i == 0 ? "%u" : " %u", unsigned{digest_[i]});
                break;
            case kHexPlain:
                out.AppendFormat("%02X", unsigned{digest_[i]});
                break;
            default:
                // The form is tested on the first byte, so an unknown form returns with out still
                // empty.
                return false;
        }
    }
    return true;
}

void Sha1Hash::GetHash(std::uint8_t out[kDigestBytes]) const {
    std::memcpy(out, digest_, kDigestBytes);
}

bool Sha1Hash::HashFile(const char* path) {
    if (path == nullptr) return false;
    std::FILE* f = platform::FileSystem::Open(path, "rb");
    if (f == nullptr) return false;
    std::uint8_t block[kFileBlockBytes];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof(block), f);
        Update(block, n);
        // A short read ends the loop, and ferror tells end of file from a read error. An empty
        // file hashes nothing and still returns true.
        if (n < sizeof(block)) {
            ok = std::ferror(f) == 0;
            break;
        }
    }
    std::fclose(f);
    // The buffer held file bytes, so it is cleared before the function returns.
    Wipe(block, sizeof(block));
    return ok;
}

#pragma once
// SHA-1 message digest (FIPS 180-1, the same as FIPS 180-4's SHA-1), used to store and compare
// the administrator password. No key and no salt.
//
//   message | 0x80 | zeros | 64-bit length in bits, big-endian   (padded to 64-byte blocks)
//   each block: 16 big-endian words expanded to 80, 80 steps over five state words
//   digest: the five state words, big-endian (20 bytes)
//   check value: SHA-1("abc") = A9993E364706816ABA3E25717850C26C9CD0D89D

#include <cstddef>
#include <cstdint>

class BString;

class Sha1Hash {
public:
    static constexpr std::size_t kDigestBytes = 20;
    static constexpr std::size_t kBlockBytes = 64;
    static constexpr std::size_t kFileBlockBytes = 8000;

    // Report forms: hex pairs separated by blanks (59 characters), decimal bytes separated by
    // blanks, or 40 hex digits without separators.
    enum ReportForm { kHexBlanks = 0, kDecimalBlanks = 1, kHexPlain = 2 };

    Sha1Hash();
    ~Sha1Hash();
    Sha1Hash(const Sha1Hash&) = delete;
    Sha1Hash& operator=(const Sha1Hash&) = delete;

    void Reset();
    void Update(const void* bytes, std::size_t length);
    // Completes the message and keeps its digest; the running state is wiped.
    void Final();
    // Writes the digest into `out` (a zero-terminated text) in one of the report forms; `out`
    // must hold at least 80 bytes. A null out does nothing.
    void ReportHash(char* out, int form = kHexBlanks) const;
    // The same into a string; false for an unknown form.
    bool ReportHash(BString& out, int form = kHexBlanks) const;
    void GetHash(std::uint8_t out[kDigestBytes]) const;
    // Hashes the bytes of a file; false when it cannot be opened or read. Call Final afterwards.
    bool HashFile(const char* path);

    // Room that every report form fits in, terminator included.
    static constexpr std::size_t kMaxReportChars = 80;

private:
    void Transform(const std::uint8_t block[kBlockBytes]);

    std::uint32_t state_[5];
    std::uint32_t count_[2];  // bits, low word then high word
    std::uint8_t buffer_[kBlockBytes];
    std::uint8_t digest_[kDigestBytes];
    std::uint32_t schedule_[16];
};

// SHA-1 against the published check values, its report forms, and the digit test of the forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "Manager/IsNumber.h"
#include "Manager/Sha1Hash.h"
#include "Util/BString.h"
#include "support/TempDir.h"

namespace {

// Hashes the whole string in one Update, finishes, and returns the 40-character uppercase hex
// form.
std::string Digest(const std::string& data) {
    Sha1Hash hash;
    hash.Update(data.data(), data.size());
    hash.Final();
    BString out;
    hash.ReportHash(out, Sha1Hash::kHexPlain);
    return out.c_str();
}

// The empty input and the million-byte input show that padding and multi-block input both give the
// expected digests.
TEST(Sha1Hash, MatchesThePublishedCheckValues) {
    struct Case {
        std::string data;
        const char* digest;
    } cases[] = {
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Digest(c.data), c.digest) << c.data.size() << " bytes";
}

TEST(Sha1Hash, ReportFormsHaveTheirLengths) {
    Sha1Hash hash;
    hash.Update("kelpo", 5);
    hash.Final();
    char text[Sha1Hash::kMaxReportChars];
    // The blank-separated hex form writes 20 bytes as two hex digits each with 19 blanks between
    // them: 20*2+19 = 59 characters, the first blank at index 2.
    hash.ReportHash(text, Sha1Hash::kHexBlanks);
    EXPECT_EQ(std::strlen(text), 59u);
    EXPECT_EQ(text[2], ' ');
    hash.ReportHash(text, Sha1Hash::kHexPlain);
    EXPECT_EQ(std::strlen(text), 40u);
    EXPECT_EQ(std::strspn(text, "0123456789ABCDEF"), 40u);
    hash.ReportHash(text, Sha1Hash::kDecimalBlanks);
    // The decimal form puts 19 blanks between its 20 numbers.
    EXPECT_EQ(std::count(text, text + std::strlen(text), ' '), 19);
    hash.ReportHash(static_cast<char*>(nullptr), Sha1Hash::kHexPlain);  // does nothing

    BString out;
    // An unknown form number is refused with false.
    EXPECT_FALSE(hash.ReportHash(out, 7));
    std::uint8_t raw[Sha1Hash::kDigestBytes];
    hash.GetHash(raw);
    BString hex;
    for (std::uint8_t b : raw)
        hex.AppendFormat("%02X", unsigned{b});
    // The plain hex form must equal GetHash's 20 bytes each printed as %02X.
    ASSERT_TRUE(hash.ReportHash(out, Sha1Hash::kHexPlain));
    EXPECT_STREQ(out.c_str(), hex.c_str());
}

// Reset drops the bytes already fed, so the digest is that of "abc" alone.
TEST(Sha1Hash, ResetStartsOver) {
    Sha1Hash hash;
    hash.Update("garbage", 7);
    hash.Reset();
    hash.Update("abc", 3);
    hash.Final();
    BString out;
    hash.ReportHash(out, Sha1Hash::kHexPlain);
    EXPECT_STREQ(out.c_str(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1Hash, HashFileReadsEveryBlockAndRefusesMissingFiles) {
    TempDir dir;
    const std::string path = dir.Dir() + "data.bin";
    std::string data;
    // Three full file blocks plus 17 bytes make HashFile read several whole blocks and a short
    // last one. Its digest must match hashing the same bytes in one Update.
    for (std::size_t i = 0; i < 3 * Sha1Hash::kFileBlockBytes + 17; ++i)
        data += static_cast<char>(i * 7 + (i >> 8));
    std::ofstream(path, std::ios::binary) << data;
    Sha1Hash hash;
    ASSERT_TRUE(hash.HashFile(path.c_str()));
    hash.Final();
    BString out;
    hash.ReportHash(out, Sha1Hash::kHexPlain);
    EXPECT_EQ(std::string(out.c_str()), Digest(data));
    Sha1Hash missing;
    // A missing file and a null path both make HashFile return false.
    EXPECT_FALSE(missing.HashFile((dir.Dir() + "none").c_str()));
    EXPECT_FALSE(missing.HashFile(nullptr));
}

// Only ASCII digits pass, and the empty text counts as a number. Null, signs, blanks, a dot and
// the high byte 0xB9 give 0.
TEST(IsNumber, AcceptsOnlyDecimalDigits) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"0", 1},  {"50001", 1}, {"", 1},    {nullptr, 0}, {"-1", 0},
        {" 1", 0}, {"1a", 0},    {"1.5", 0}, {"\xB9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumber(c.text), c.expected) << (c.text ? c.text : "(null)");
}

}  // namespace

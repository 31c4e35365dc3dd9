/*
 * Checks BString::Format against glibc's snprintf where the two agree and pins down where they
 * differ: widths are capped at 12, doubles always get four decimals, %s is left-aligned unless a
 * space flag is given, and formatting stops at the first unsupported conversion, copying the rest
 * literally. Fmt and Printf send the same format and arguments through each side. The last two
 * tests cover deep copies, growth on append, assignment from the string's own buffer, null texts
 * and byte-order comparison.
 */
#include "Util/BString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Formats through the class and, for the cases that agree with printf, through glibc as well.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
    BString s;
    s.Format(format, args...);
    return std::string(s.c_str());
}

template <typename... Args>
std::string Printf(const char* format, Args... args) {
    // Large enough for every format used here; snprintf cuts anything longer.
    char buf[256];
    std::snprintf(buf, sizeof(buf), format, args...);
    return buf;
}

struct IntCase {
    const char* format;
    long long value;
    const char* expected;  // null: whatever glibc's snprintf gives
    const char* why;
};

TEST(BStringFormat, IntegersAgreeWithPrintfWhereTheyShould) {
    // For example "%20d" of 5 is padded only to 12 characters, 11 spaces and the digit, where
    // printf would give 20; "%u" of -1 reads the 32-bit pattern 0xFFFFFFFF as 4294967295.
    const IntCase cases[] = {
        {"%d", 42, nullptr, "plain"},
        {"%5d", 42, nullptr, "space fill on the left"},
        {"%02d", 7, nullptr, "zero fill"},
        {"%d", -17, nullptr, "negative"},
        {"%05d", -42, nullptr, "minus sign before the zero fill"},
        {"%d", INT_MIN, nullptr, "most negative 32-bit value"},
        {"%i", 2147483647, nullptr, "i is d"},
        {"%-5d|", 42, nullptr, "left-justified"},
        {"%x/%X", 255, "ff/FF", "hexadecimal both cases"},
        {"%04u", 7, nullptr, "unsigned with zero fill"},
        {"%u", -1, "4294967295", "unsigned reads 32 bits"},
        {"%20d", 5, "           5", "width capped at 12"},
        {"%012d", 0, nullptr, "zero with the widest width"},
        {"%c", 'A', nullptr, "character"},
        {"%d%%", 5, "5%%", "a second percent sign ends formatting literally"},
        {"%q%d", 5, "%q%d", "an unknown conversion is copied with the rest"},
        {"%hd", 5, "%hd", "h is not a known flag"},
        {"%100d", 5, "%100d", "a width that reaches 100 through a 0 digit fails"},
        {"abc%", 5, "abc%", "a format ending inside a conversion"},
        {"%.3d", 5, "5", "the precision is read and ignored"},
    };
    for (const auto& c : cases) {
        std::string got;
        std::string want;
        // Only the "%x/%X" case contains an x, and it needs one argument for each conversion.
        if (std::string(c.format).find('x') != std::string::npos) {
            got = Fmt(c.format, static_cast<int>(c.value), static_cast<int>(c.value));
        } else {
            got = Fmt(c.format, static_cast<int>(c.value));
        }
        // A null expected value means the output must match snprintf's for the same int.
        want = c.expected != nullptr ? c.expected : Printf(c.format, static_cast<int>(c.value));
        EXPECT_EQ(got, want) << c.format << " (" << c.why << ")";
    }
}

TEST(BStringFormat, LongModifiersReadSixtyFourBits) {
    const long long big = 1234567890123LL;
    EXPECT_EQ(Fmt("%lld", big), Printf("%lld", big));
    // The cast makes snprintf read a long for %ld, as Format is expected to.
    EXPECT_EQ(Fmt("%ld", -big), Printf("%ld", static_cast<long>(-big)));
    // The largest unsigned 64-bit value must convert without loss.
    EXPECT_EQ(Fmt("%llu", 18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(Fmt("%llx", 0xDEADBEEFCAFEULL), "deadbeefcafe");
    // The next argument is read from the right place after a 64-bit one.
    EXPECT_EQ(Fmt("%lld %d", big, 7), "1234567890123 7");
}

TEST(BStringFormat, TextsAreLeftAlignedUnlessASpaceFlagIsGiven) {
    // Width 10 with "b" gives the text followed by nine spaces: without a flag, text is
    // left-aligned, unlike printf.
    EXPECT_EQ(Fmt("%s=%10s|", "a", "b"), "a=b         |");
    // A space flag right-aligns instead.
    EXPECT_EQ(Fmt("% 10s|", "b"), "         b|");
    EXPECT_EQ(Fmt("%-10s|", "b"), Printf("%-10s|", "b"));
    // A width smaller than the text never cuts it.
    EXPECT_EQ(Fmt("%3s|", "abcdef"), "abcdef|");
    EXPECT_EQ(Fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(Fmt("[%s]", ""), "[]");
}

TEST(BStringFormat, DoublesAlwaysHaveFourDecimals) {
    // The precision is ignored: "%.2f" still yields four decimals.
    EXPECT_EQ(Fmt("%.2f", 1.5), "1.5000");
    // 3.14159265 rounds to 3.1416 at the fourth decimal.
    EXPECT_EQ(Fmt("%f", 3.14159265), "3.1416");
    EXPECT_EQ(Fmt("%f", -0.5), "-0.5000");
    // The full fixed-point text of 1e40 is far longer than 30 characters.
    EXPECT_EQ(Fmt("%f", 1e40).size(), 30u);  // cut at 30 characters
}

TEST(BStringFormat, PointersUseThePlatformFormatWithinLimits) {
    int x = 0;
    // A plain %p must match glibc's pointer format.
    EXPECT_EQ(Fmt("%p", static_cast<void*>(&x)), Printf("%p", static_cast<void*>(&x)));
    // This zero-padded width yields the fixed text shown instead of an address.
    EXPECT_EQ(Fmt("%0000000010p", static_cast<void*>(&x)), "EERRRRROO BSTRING");
}

TEST(BStringFormat, AFailedConversionLeavesLaterArgumentsUnused) {
    // %z is unsupported, so formatting stops there: the first %d uses 1, the rest is copied
    // literally, and 2 is never read.
    EXPECT_EQ(Fmt("%d %z %d", 1, 2), "1 %z %d");
    BString s("x=");
    // AppendFormat adds to the existing text: "x=" then "3" then "!".
    s.AppendFormat("%d", 3);
    s.AppendFormat("%s", "!");
    EXPECT_STREQ(s.c_str(), "x=3!");
}

TEST(BString, CopiesAreDeepAndAppendsGrow) {
    BString a("hello");
    BString b(a);
    b += " world";
    EXPECT_STREQ(a.c_str(), "hello");
    EXPECT_STREQ(b.c_str(), "hello world");
    // Assignment copies the text, so changing b afterwards leaves a as it was.
    a = b;
    b = "x";
    EXPECT_STREQ(a.c_str(), "hello world");

    BString big;
    std::string expect;
    for (int i = 0; i < 1000; ++i) {
        big += static_cast<char>('a' + i % 26);
        expect.push_back(static_cast<char>('a' + i % 26));
    }
    EXPECT_EQ(big.Length(), 1000u);
    EXPECT_EQ(std::string(big.c_str()), expect);

    // The source is the string's own buffer, which must still be read correctly while the string
    // grows to 2000 characters.
    big += big;  // appending itself
    EXPECT_EQ(big.Length(), 2000u);
    // The pointer addresses the last 10 characters of big's own buffer; since big holds expect
    // twice, those equal expect from index 990 on.
    big = big.c_str() + 1990;  // assigning a piece of itself
    EXPECT_EQ(std::string(big.c_str()), expect.substr(990));
}

TEST(BString, NullTextsAreEmptyAndCompareOrdersBytesUnsigned) {
    // A null text works as empty in construction, appending and assignment.
    BString s(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Length(), 0u);
    s += static_cast<const char*>(nullptr);
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
    // Compare returns exactly -1, 0 or 1 rather than any value of that sign.
    EXPECT_EQ(BString("abc").Compare("abd"), -1);
    EXPECT_EQ(BString("abc").Compare("abc"), 0);
    EXPECT_EQ(BString("\xe9").Compare("z"), 1);  // 0xE9 sorts after 'z'
    EXPECT_EQ(BString("abc").Compare(nullptr), -1);
}

}  // namespace

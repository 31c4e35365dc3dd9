/*
 * Turns dotted object-identifier text into BER contents and back. Encode splits the text at its
 * dots, reads the first arc as a number or a root name and every later arc as a decimal number,
 * and checks the first two. It then writes the subidentifiers from last to first, because each
 * write lands in front of the previous one, and the length octets last. Decode walks the base-128
 * groups, splits the first subidentifier into a root name and a second arc, and appends each
 * further arc in decimal.
 */
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifierValue.h"

#include <charconv>
#include <cstring>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

namespace {

// Octets of one subidentifier of 64 bits in base 128.
constexpr std::uint32_t kMaxSubidentifierOctets = 10;
// Second arcs under the first arcs 0 and 1 stay below this.
constexpr std::uint64_t kArcsPerLowRoot = 40;

struct RootName {
    const char* name;
    std::uint64_t arc;
};
// Names are matched whole and case-sensitively before the first-letter fallback, so "iso" gets 1
// through this table.
constexpr RootName kRootNames[] = {{"ccitt", 0}, {"iso", 1}, {"joint-iso-ccitt", 2}};

// The first arc: its number, its name, or a name known by its first letter.
std::uint64_t ParseRoot(const char* text, std::size_t n) {
    // A single digit 0 to 2 is the arc itself. "3" or "10" fall through the names and, starting
    // with no known letter, throw.
    if (n == 1 && text[0] >= '0' && text[0] <= '2')
        return static_cast<std::uint64_t>(text[0] - '0');
    for (const RootName& root : kRootNames) {
        if (std::strlen(root.name) == n && std::memcmp(root.name, text, n) == 0) return root.arc;
    }
    // Any other text starting with c, i or j takes that root, so "ccitt-x" reads as 0 and "i" as
    // 1. Empty text or any other first letter throws.
    if (n != 0) {
        switch (text[0]) {
            case 'c':
                return 0;
            case 'i':
                return 1;
            case 'j':
                return 2;
            default:
                break;
        }
    }
    throw BER_Error(BER_Error::kBadContents);
}

// Takes decimal digits only. A sign, a space, trailing text such as "12a", or a value above 64
// bits either sets an error or leaves a short end, and throws kBadContents. So does the empty arc
// left by ".." or a trailing dot.
std::uint64_t ParseArc(const char* text, std::size_t n) {
    std::uint64_t arc = 0;
    const auto [end, error] = std::from_chars(text, text + n, arc);
    if (n == 0 || error != std::errc() || end != text + n) throw BER_Error(BER_Error::kBadContents);
    return arc;
}

// Fills the scratch array from its end, low group first, with bit 7 set on every group but the
// lowest, then hands over the used tail in one piece. For example, 200 gives 48 and then 81,
// written out as 81 48. Zero still gives one octet, 00.
void PutSubidentifier(BER_Buffer& buffer, std::uint64_t value) {
    std::uint8_t octets[kMaxSubidentifierOctets];
    std::uint32_t first = kMaxSubidentifierOctets;
    octets[--first] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    while (value != 0) {
        octets[--first] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    buffer.PutBytes(octets + first, kMaxSubidentifierOctets - first);
}

void AppendNumber(std::string& text, std::uint64_t value) {
    // 24 characters hold the 20 digits of the largest 64-bit value, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    text.append(digits, result.ptr);
}

}  // namespace

void Encode(BER_Buffer& buffer, const BER_ObjectIdentifierValue& value) {
    const char* text = value.Text();
    std::uint64_t arcs[BER_ObjectIdentifierValue::kMaxArcs];
    std::uint32_t count = 0;
    const char* part = text;
    for (;;) {
        const char* dot = std::strchr(part, '.');
        const std::size_t n =
            dot == nullptr ? std::strlen(part) : static_cast<std::size_t>(dot - part);
        // The count is checked before the store, so arc number kMaxArcs + 1 throws instead of
        // writing past the array.
        if (count == BER_ObjectIdentifierValue::kMaxArcs) throw BER_Error(BER_Error::kBadContents);
        arcs[count] = count == 0 ? ParseRoot(part, n) : ParseArc(part, n);
        ++count;
        if (dot == nullptr) break;
        part = dot + 1;
    }
    if (count < 2) throw BER_Error(BER_Error::kBadContents);
    // Below the roots 0 and 1 a second arc of 40 or more would read back under another root.
    if (arcs[0] < 2 && arcs[1] >= kArcsPerLowRoot) throw BER_Error(BER_Error::kBadContents);
    // The first arc is at most 2, so 40 × first is at most 80. This check can only refuse a second
    // arc under root 2 large enough to push the combined subidentifier past 64 bits.
    if (arcs[1] > UINT64_MAX - arcs[0] * kArcsPerLowRoot) throw BER_Error(BER_Error::kOverflow);

    // mark is the size before the contents, so SizeSince gives only the contents' length for the
    // length octets.
    const std::uint32_t mark = buffer.Size();
    for (std::uint32_t i = count - 1; i >= 2; --i)
        PutSubidentifier(buffer, arcs[i]);
    PutSubidentifier(buffer, arcs[0] * kArcsPerLowRoot + arcs[1]);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Decode(BER_ObjectIdentifierValue& value, BER_Buffer& buffer) {
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    const std::uint8_t* octets = buffer.Take(length);
    // Empty contents are refused. Otherwise the last octet must end a subidentifier: if it has bit
    // 7 set, the inner loop runs out of octets and throws kBadContents.
    if (length == 0) throw BER_Error(BER_Error::kBadContents);
    std::string text;
    // A size guess only; appending grows the string if the text runs past it.
    text.reserve(length * 4 + 16);
    bool first = true;
    std::uint32_t at = 0;
    while (at < length) {
        std::uint64_t sub = 0;
        std::uint8_t octet;
        do {
            if (at == length) throw BER_Error(BER_Error::kBadContents);
            octet = octets[at++];
            // Refuses the shift once sub has more than 57 significant bits, since seven more would
            // not fit in 64.
            if (sub > (UINT64_MAX >> 7)) throw BER_Error(BER_Error::kOverflow);
            sub = (sub << 7) | (octet & 0x7F);
        } while ((octet & 0x80) != 0);
        // Only the first subidentifier is split. Below 40 it stays whole under ccitt, below 80 it
        // loses 40 under iso, and anything larger loses 80 under joint-iso-ccitt. So 2B (43) gives
        // "iso.3", and 88 37 (8 × 128 + 55 = 1079) gives "joint-iso-ccitt.999".
        if (first) {
            if (sub < kArcsPerLowRoot) {
                text = "ccitt.";
            } else if (sub < 2 * kArcsPerLowRoot) {
                text = "iso.";
                sub -= kArcsPerLowRoot;
            } else {
                text = "joint-iso-ccitt.";
                sub -= 2 * kArcsPerLowRoot;
            }
            first = false;
        } else {
            text += '.';
        }
        AppendNumber(text, sub);
    }
    // The value keeps its own copy of the text, so the local string may go.
    value.Set(text.c_str());
}

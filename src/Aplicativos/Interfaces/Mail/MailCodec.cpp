/*
 * Turns mail text to and from its wire forms: quoted-printable and base64 bodies, RFC 2047 header
 * words, and UTF-8 to ISO-8859-1. Every function is static and keeps no state. The
 * quoted-printable encoder works on the lines SplitLines gives, and it shares HexByte with the
 * header encoder, so both write upper-case hex.
 */
#include "Aplicativos/Interfaces/Mail/MailCodec.h"

#include <vector>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kWordStart = "=?iso-8859-1?Q?";
constexpr const char* kWordEnd = "?=";

// The high nibble comes first: 0xE9 gives "=E9".
std::string HexByte(unsigned char c) {
    return std::string{'=', kHex[c >> 4], kHex[c & 0x0F]};
}

// Either case is accepted. -1 marks a non-digit, and the decoder then keeps the '=' as text.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// This is the inverse of kBase64. It returns -1 for any other character, which the decoder skips,
// so CR LF breaks inside the text cost nothing.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The text cut into its lines; every CR LF, LF or CR ends one.
std::vector<std::string> SplitLines(const std::string& text) {
    // The list starts with one empty line, so an empty text gives one empty line, and a text
    // ending in a break gives a final empty one. Example: "a\r\nb\n" gives "a", "b", "".
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

}  // namespace

std::string MailCodec::EncodeQuotedPrintable(const std::string& text) {
    std::string out;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::string& line = lines[l];
        std::size_t column = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            std::string token;
            // A blank or tab that ends its line goes as =20 or =09, so the trailing white space
            // stays visible.
            if ((c == ' ' || c == '\t') && !last) {
                token.assign(1, static_cast<char>(c));
            } else if (c >= 33 && c <= 126 && c != '=') {
                token.assign(1, static_cast<char>(c));
            } else {
                token = HexByte(c);
            }
            // Room for the token, and for the '=' of a soft break unless the line ends here.
            const std::size_t room = last ? kMaxQpLineChars : kMaxQpLineChars - 1;
            // The check covers the whole token, so a three-character hex token is never split.
            // Example: in a line of 80 letters the first 75 fit; the 76th would make 76 > 75, so a
            // soft break goes in. A line of exactly 76 letters fits, because its last letter has
            // the full 76.
            if (column + token.size() > room) {
                out += "=\r\n";
                column = 0;
            }
            out += token;
            column += token.size();
        }
        // Lines are joined by CR LF, not ended by it, so the output ends with a break only when
        // the input did.
        if (l + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

std::string MailCodec::DecodeQuotedPrintable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out.push_back(c);
            continue;
        }
        // A soft break may be '=' CR LF, '=' CR or '=' LF. Each is dropped whole, so the two
        // halves of the line join.
        if (i + 1 < text.size() && text[i + 1] == '\r') {
            // Soft break: the CR and its LF go.
            i += (i + 2 < text.size() && text[i + 2] == '\n') ? 2 : 1;
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (i + 1 < text.size()) {
            out.push_back(c);
        }
    }
    return out;
}

std::string MailCodec::EncodeBase64(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 30 + 8);
    std::size_t column = 0;
    // Padding also goes through put, so each line breaks after exactly kBase64LineChars
    // characters.
    auto put = [&](char ch) {
        out.push_back(ch);
        if (++column == kBase64LineChars) {
            out += "\r\n";
            column = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(kBase64[(v >> 6) & 63]);
        put(kBase64[v & 63]);
    }
    // One leftover byte gives two characters and "==", and two give three and "=". Example: "M"
    // (0x4D) gives indices 19 and 16, so "TQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        put(kBase64[(v >> 18) & 63]);
        put(kBase64[(v >> 12) & 63]);
        put(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
        put('=');
    }
    // This ends the last partial line. An empty input gives an empty string.
    if (column != 0) out += "\r\n";
    return out;
}

std::string MailCodec::DecodeBase64(const std::string& text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        // Decoding stops at the first pad, so anything after it is not read.
        if (c == '=') break;
        const int v = Base64Value(c);
        if (v < 0) continue;
        // At most 13 bits are ever pending (fewer than 8 left, plus 6), so keeping 24 bits loses
        // nothing.
        bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
        count += 6;
        // Example: "TQ==" gives T (19) and Q (16), 12 bits worth 1232. The byte is 1232 >> 4 =
        // 0x4D, and the 4 bits left over are dropped at the end.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

std::string MailCodec::EncodeHeaderText(const std::string& latin1, std::size_t nameChars) {
    bool plain = true;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        // A tab or any byte outside 0x20..0x7E forces encoding. A plain text comes back unfolded.
        if (c < 0x20 || c > 0x7E) plain = false;
    }
    if (plain) return latin1;
    const std::size_t frame =
        std::char_traits<char>::length(kWordStart) + std::char_traits<char>::length(kWordEnd);
    const std::size_t payload = kMaxEncodedWordChars - frame;
    // The frame takes 15 + 2 = 17 characters, which leaves 58 for a later word's text. With
    // "Subject: " (9) the first word may be 78 - 9 = 69 long, 52 of them text. With no name it may
    // be the full 75.
    const std::size_t firstRoom = nameChars + kMaxEncodedWordChars > kMaxHeaderLineChars
                                      ? kMaxHeaderLineChars - nameChars
                                      : kMaxEncodedWordChars;
    // The floor of 3 keeps the longest token placeable whatever room the name leaves.
    const std::size_t firstPayload = firstRoom > frame + 3 ? firstRoom - frame : 3;
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += "\r\n ";
        out += kWordStart + word + kWordEnd;
        word.clear();
    };
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        std::string token;
        if (c == ' ') {
            token = "_";
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '!' || c == '*' || c == '+' || c == '-' || c == '/') {
            token.assign(1, static_cast<char>(c));
        } else {
            token = HexByte(c);
        }
        // A token never straddles two words. The word is flushed before a token would take it past
        // its limit, and each later word starts a line of its own with CR LF and a blank.
        if (word.size() + token.size() > (out.empty() ? firstPayload : payload)) flush();
        word += token;
    }
    flush();
    return out;
}

std::string MailCodec::ToLatin1(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // Only the two-byte forms of U+0080..U+00FF fit ISO-8859-1.
        if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            out.push_back(static_cast<char>(((b & 0x1F) << 6) |
                                            (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
            ++i;
            continue;
        }
        // Any other high byte, or a lead byte without its continuation, returns the whole input
        // unconverted.
        return text;
    }
    return out;
}

/*
 * Checks addresses, host names and header texts against fixed lists of allowed characters. The
 * local part of an address may use letters, digits and the unquoted atom signs; a domain or host
 * may use only letters, digits, '-', '.' and '_'. Header values are trimmed of blanks and tabs and
 * cut down to the one address they carry. A Received value is scanned for the client's address,
 * which must be dotted IPv4 or an "IPv6:" text of hex digits, ':' and '.'. A port is read digit by
 * digit and must lie within 1 to 65535.
 */
#include "Aplicativos/Interfaces/Mail/MailAddress.h"

#include <cstring>

namespace {

bool IsAtomChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The '\0' test is needed because strchr also finds the string's own terminator, which would
    // let a NUL pass as an atom character.
    return c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
}

bool IsDomainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

// Only blanks and tabs are stripped; an empty or all-blank text gives an empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Longest address literal taken: "IPv6:" and a full IPv6 text with an IPv4 tail.
constexpr std::size_t kMaxLiteralChars = 5 + 45;

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the text is lowered, so `word` must be given in lower case; a match that would run past the
// end of the text fails.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* word) {
    for (std::size_t i = 0; word[i] != '\0'; ++i) {
        if (at + i >= text.size() || Lower(text[at + i]) != word[i]) return false;
    }
    return true;
}

bool IsIpv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t digits = 0;
        int value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            value = value * 10 + (text[i] - '0');
            // digits counts the digits taken before this one, so a fourth digit returns false
            // before it is counted, and a group over 255 fails as soon as it gets there.
            if (digits == 3 || value > 255) return false;
        }
        if (digits == 0) return false;
        ++parts;
        if (i == text.size()) break;
        // A fifth group is refused here, before any of its digits are read.
        if (text[i] != '.' || parts == 4) return false;
        ++i;
        if (i == text.size()) return false;
    }
    return parts == 4;
}

// "192.0.2.1" or "IPv6:2001:db8::1" (hex digits, ':' and '.', with at least one ':').
bool IsAddressLiteral(const std::string& text) {
    if (text.size() > kMaxLiteralChars) return false;
    if (IsIpv4(text)) return true;
    // The "ipv6:" prefix is matched without regard to case, and a prefix with nothing after it is
    // refused.
    if (!StartsWithNoCase(text, 0, "ipv6:") || text.size() == 5) return false;
    for (std::size_t i = 5; i < text.size(); ++i) {
        const char c = Lower(text[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.'))
            return false;
    }
    // At least one ':' must follow the prefix, so "IPv6:1234" fails.
    return text.find(':', 5) != std::string::npos;
}

}  // namespace

std::string MailAddress::ReceivedFrom(const std::string& headerValue) {
    const std::string value = Trim(headerValue);
    // The value must start with "from" followed by a blank or tab; a header that starts with "by"
    // gives an empty address.
    if (!StartsWithNoCase(value, 0, "from") || value.size() < 5 ||
        (value[4] != ' ' && value[4] != '\t')) {
        return {};  // no "from" clause: the server took the mail from no address
    }
    // The clause ends at the first " by " that no comment holds.
    std::size_t end = value.size();
    int depth = 0;
    for (std::size_t i = 4; i < value.size(); ++i) {
        if (value[i] == '(') ++depth;
        if (value[i] == ')' && depth > 0) --depth;
        // In "from a (b by c) by d", the " by " inside the parentheses is passed at depth 1, and
        // end stops at the blank before the second "by".
        if (depth == 0 && (value[i] == ' ' || value[i] == '\t') &&
            StartsWithNoCase(value, i + 1, "by") && i + 3 < value.size() &&
            (value[i + 3] == ' ' || value[i + 3] == '\t')) {
            end = i;
            break;
        }
    }
    std::string found;
    // Every '[' or '(' before end is tried, and each valid literal overwrites found, so the last
    // one in the clause wins.
    for (std::size_t open = 4; open < end; ++open) {
        const char c = value[open];
        if (c != '[' && c != '(') continue;
        // The close is the first matching bracket after open; a close that lies past end belongs
        // to the "by" part and is skipped.
        const std::size_t close = value.find(c == '[' ? ']' : ')', open);
        if (close == std::string::npos || close > end) continue;
        // What the client called itself is its own to choose.
        if (open >= 5 && (StartsWithNoCase(value, open - 5, "helo=") ||
                          StartsWithNoCase(value, open - 5, "helo "))) {
            continue;
        }
        const std::string literal = value.substr(open + 1, close - open - 1);
        // A bare address in parentheses: "(192.0.2.1)".
        if (c == '[' ? IsAddressLiteral(literal) : IsIpv4(literal)) found = literal;
    }
    return found;
}

bool MailAddress::IsSafe(const std::string& address) {
    if (address.empty() || address.size() > kMaxAddressChars) return false;
    const std::size_t at = address.find('@');
    // Together with the next test, this requires exactly one '@' with at least one character on
    // each side: "@b", "a@" and "a@b@c" all fail.
    if (at == 0 || at == std::string::npos || at + 1 == address.size()) return false;
    if (address.find('@', at + 1) != std::string::npos) return false;
    for (std::size_t i = 0; i < at; ++i) {
        if (!IsAtomChar(address[i])) return false;
    }
    for (std::size_t i = at + 1; i < address.size(); ++i) {
        if (!IsDomainChar(address[i])) return false;
    }
    return true;
}

bool MailAddress::IsSafeName(const std::string& name) {
    if (name.empty() || name.size() > kMaxHostChars) return false;
    for (const char c : name) {
        if (!IsDomainChar(c) && c != '[' && c != ']' && c != ':') return false;
    }
    return true;
}

std::string MailAddress::Extract(const std::string& headerValue) {
    std::string candidate;
    const std::size_t open = headerValue.find('<');
    if (open != std::string::npos) {
        const std::size_t close = headerValue.find('>', open + 1);
        if (close == std::string::npos) return {};
        candidate = Trim(headerValue.substr(open + 1, close - open - 1));
    } else {
        const std::string value = Trim(headerValue);
        candidate = value.substr(0, value.find_first_of(" \t("));
    }
    return IsSafe(candidate) ? candidate : std::string();
}

std::string MailAddress::CleanText(const std::string& text, std::size_t maxChars) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes are turned into blanks rather than dropped, so "a\r\nb" becomes "a  b".
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    out = Trim(out);
    if (out.size() > maxChars) out.resize(maxChars);
    // Trimming again after the cut removes a blank the cut can leave at the end: "ab cd" with
    // maxChars 3 gives "ab".
    return Trim(out);
}

bool MailAddress::SplitHostPort(const std::string& text, std::uint16_t defaultPort,
                                std::string& host, std::uint16_t& port) {
    // host and port are written even when false is returned: host gets the text before the first
    // ':', and port gets the default.
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = defaultPort;
    if (host.empty() || host.size() > kMaxHostChars) return false;
    for (const char c : host) {
        if (!IsDomainChar(c)) return false;
    }
    if (colon == std::string::npos) return true;
    const std::string digits = text.substr(colon + 1);
    // Five digits at most keep value within 99999, so it cannot overflow before the range test. An
    // empty port after ':', a second ':', "0" and "70000" are all refused.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

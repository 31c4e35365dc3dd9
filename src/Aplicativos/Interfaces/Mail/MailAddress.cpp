#include "Aplicativos/Interfaces/Mail/MailAddress.h"

#include <cstring>

namespace {

bool IsAtomChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
}

bool IsDomainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool MailAddress::IsSafe(const std::string& address) {
    if (address.empty() || address.size() > kMaxAddressChars) return false;
    const std::size_t at = address.find('@');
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
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    out = Trim(out);
    if (out.size() > maxChars) out.resize(maxChars);
    return Trim(out);
}

bool MailAddress::SplitHostPort(const std::string& text, std::uint16_t defaultPort,
                                std::string& host, std::uint16_t& port) {
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = defaultPort;
    if (host.empty() || host.size() > kMaxHostChars) return false;
    for (const char c : host) {
        if (!IsDomainChar(c)) return false;
    }
    if (colon == std::string::npos) return true;
    const std::string digits = text.substr(colon + 1);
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

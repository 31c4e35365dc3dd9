/*
 * Decides whether a text may be stored as a host. A text made only of digits and dots is judged as
 * a dotted IPv4 address and nothing else; any other text is judged as dot-separated labels. Both
 * paths split on '.' with find and substr, so an empty part fails, whether it comes from a
 * leading, trailing or doubled dot.
 */
#include "Util/HostText.h"

#include <cctype>

namespace {

constexpr int kMaxOctet = 255;
constexpr std::size_t kOctets = 4;
constexpr std::size_t kMaxOctetDigits = 3;

bool IsDottedText(std::string_view text) {
    for (const char c : text) {
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsDottedAddress(std::string_view text) {
    std::size_t octets = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || part.size() > kMaxOctetDigits) return false;
        int value = 0;
        for (const char c : part)
            value = value * 10 + (c - '0');
        if (value > kMaxOctet) return false;
        ++octets;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return octets == kOctets;
}

bool IsLabel(std::string_view label) {
    if (label.empty() || label.size() > HostText::kMaxLabelChars) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (const char c : label) {
        if (c != '-' && !std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

bool HostText::IsHost(std::string_view text, std::size_t maxChars) {
    if (text.empty() || text.size() > maxChars) return false;
    if (IsDottedText(text)) return IsDottedAddress(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        if (!IsLabel(text.substr(start, dot == std::string_view::npos ? dot : dot - start)))
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

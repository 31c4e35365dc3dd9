/*
 * Implements the process-wide log and error channels and the text helpers declared with
 * XmlRpcUtil. Log and error calls format into a fixed buffer and pass the text to the handler
 * currently held in an atomic pointer, which falls back to a debug-output default. The tag helpers
 * scan a string by index; each takes the position by reference and moves it only when it succeeds.
 * The entity codec and the ISO-8859-1/UTF-8 converters share the IsXmlChar test and the AppendUtf8
 * encoder.
 */
#include "XmlRpc/XmlRpcUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/DebugOutput.h"

namespace {

// Default log sink. It ignores the level, since XmlRpcUtil::log has already filtered by verbosity,
// and writes the text as one line.
class DefaultLogHandler final : public XmlRpcUtil::LogHandler {
public:
    void log(int /*level*/, const char* text) override {
        platform::DebugOutput::Write(std::string(text) + "\n");
    }
};

// Default error sink. It overrides only error, so the base report forwards every report here and
// drops its kind.
class DefaultErrorHandler final : public XmlRpcUtil::ErrorHandler {
public:
    void error(const char* text) override {
        platform::DebugOutput::Write(std::string(text) + "\n");
    }
};

// The defaults are static objects, so the atomic pointers always have a non-null target; the
// setters fall back to them when given null.
DefaultLogHandler g_defaultLog;
DefaultErrorHandler g_defaultError;
// Atomic so that a handler or verbosity set on one thread is seen by log and error calls made on
// others.
std::atomic<XmlRpcUtil::LogHandler*> g_log{&g_defaultLog};
std::atomic<XmlRpcUtil::ErrorHandler*> g_error{&g_defaultError};
// At 0 every log call from the transport is silenced, because its levels start at 1.
std::atomic<int> g_verbosity{0};

struct Entity {
    char c;
    const char* name;  // without the '&'
};
// The order in which the decoder tries them.
constexpr Entity kEntities[] = {
    {'<', "lt;"}, {'>', "gt;"}, {'&', "amp;"}, {'\'', "apos;"}, {'"', "quot;"},
};

// A character XML 1.0 allows in a document.
bool IsXmlChar(unsigned long c) {
    // Below 0x20 only tab, line feed and carriage return pass. For example, 0x0B fails and 0x0A
    // passes.
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if (c == 0xFFFE || c == 0xFFFF) return false;
    return c <= 0x10FFFF;
}

// Writes one code point as 1 to 4 UTF-8 bytes, chosen by its range. For example, 0xE9 is below
// 0x800, so it becomes 0xC0|(0xE9>>6)=0xC3 followed by 0x80|(0xE9&0x3F)=0xA9. Callers pass only
// values that IsXmlChar accepted, which keeps the four-byte branch within U+10FFFF.
void AppendUtf8(unsigned long c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// "&#65;" or "&#x41;" at position i (which holds the '&'): the character and the reference's
// length; false when the text there is not a complete reference to a character XML allows.
bool ReadNumericReference(const std::string& s, std::size_t i, unsigned long& c,
                          std::size_t& length) {
    // Longest reference worth reading: "&#x10FFFF;" or "&#1114111;" with a few leading zeros.
    constexpr std::size_t kMaxDigits = 10;
    std::size_t j = i + 1;
    if (j >= s.size() || s[j] != '#') return false;
    ++j;
    // Only a lowercase x selects hexadecimal. Any other character after '#' is taken as a decimal
    // digit or ends the digits.
    const bool hex = j < s.size() && s[j] == 'x';
    if (hex) ++j;
    const std::size_t digitsStart = j;
    unsigned long value = 0;
    // The digit cap bounds the loop on long runs of leading zeros. A reference with more digits
    // than the cap fails the ';' test below.
    while (j < s.size() && j - digitsStart < kMaxDigits) {
        const char d = s[j];
        unsigned digit;
        if (d >= '0' && d <= '9') {
            digit = static_cast<unsigned>(d - '0');
        } else if (hex && d >= 'a' && d <= 'f') {
            digit = static_cast<unsigned>(d - 'a' + 10);
        } else if (hex && d >= 'A' && d <= 'F') {
            digit = static_cast<unsigned>(d - 'A' + 10);
        } else {
            break;
        }
        value = value * (hex ? 16 : 10) + digit;
        // Checked after every digit, so value never grows past 0x10FFFF*16+15 and cannot overflow.
        if (value > 0x10FFFF) return false;
        ++j;
    }
    // At least one digit and a closing ';' are required, so "&#;" and a "&#65" without ';' are not
    // references.
    if (j == digitsStart || j >= s.size() || s[j] != ';') return false;
    if (!IsXmlChar(value)) return false;
    c = value;
    // Example: for "&#x41;" with i at '&', j passes '#' and 'x', reads 4 and 1 into 0x41 and stops
    // at ';' at i+5, so length is 6.
    length = j + 1 - i;
    return true;
}

}  // namespace

// Stored atomically. A later log call uses the new handler, while a call already running finishes
// with the one it loaded.
void XmlRpcUtil::setLogHandler(LogHandler* handler) {
    g_log.store(handler != nullptr ? handler : &g_defaultLog);
}

void XmlRpcUtil::setErrorHandler(ErrorHandler* handler) {
    g_error.store(handler != nullptr ? handler : &g_defaultError);
}

void XmlRpcUtil::setVerbosity(int level) {
    g_verbosity.store(level);
}

int XmlRpcUtil::getVerbosity() {
    return g_verbosity.load();
}

// The level is checked before formatting, so filtered messages cost no vsnprintf. vsnprintf cuts
// the text at kMaxMessageChars and terminates it.
void XmlRpcUtil::log(int level, const char* format, ...) {
    if (level > g_verbosity.load()) return;
    char text[kMaxMessageChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_log.load()->log(level, text);
}

// Unlike log, errors are never filtered by verbosity. The format string itself goes to report as
// the kind, so every message from one call site shares a kind whatever its arguments.
void XmlRpcUtil::error(const char* format, ...) {
    char text[kMaxMessageChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_error.load()->report(format, text);
}

bool XmlRpcUtil::isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Fails without moving offset when offset is at or past the end. Example: for "  <value>" at
// offset 0 and tag "<value>", offset becomes 9.
bool XmlRpcUtil::nextTagIs(const char* tag, const std::string& xml, std::size_t& offset) {
    if (offset >= xml.size()) return false;
    std::size_t i = offset;
    while (i < xml.size() && isSpace(xml[i]))
        ++i;
    const std::size_t n = std::strlen(tag);
    if (i + n > xml.size() || xml.compare(i, n, tag) != 0) return false;
    offset = i + n;
    return true;
}

// Does not check what lies between '<' and '>'. For example, "<i4>12" at offset 0 answers "<i4>"
// and leaves offset at 4.
std::string XmlRpcUtil::getNextTag(const std::string& xml, std::size_t& offset) {
    std::size_t i = offset;
    while (i < xml.size() && isSpace(xml[i]))
        ++i;
    if (i >= xml.size() || xml[i] != '<') return {};
    const std::size_t close = xml.find('>', i);
    const std::size_t end = close == std::string::npos ? xml.size() : close + 1;
    offset = end;
    return xml.substr(i, end - i);
}

// Skips no white space and does not check that the match begins a tag; it searches the raw text.
bool XmlRpcUtil::findTag(const char* tag, const std::string& xml, std::size_t& offset) {
    if (offset >= xml.size()) return false;
    const std::size_t at = xml.find(tag, offset);
    if (at == std::string::npos) return false;
    offset = at + std::strlen(tag);
    return true;
}

// The opening tag is searched for anywhere after offset, not only at it. The closing tag is built
// by inserting '/' after '<', so "<name>" gives "</name>".
std::string XmlRpcUtil::parseTag(const char* tag, const std::string& xml, std::size_t& offset) {
    if (offset >= xml.size()) return {};
    const std::size_t open = xml.find(tag, offset);
    if (open == std::string::npos) return {};
    const std::size_t start = open + std::strlen(tag);
    // A tag that does not start with '<' has no closing form and answers "".
    if (tag[0] != '<') return {};
    const std::string closing = std::string("</") + (tag + 1);
    const std::size_t close = xml.find(closing, start);
    if (close == std::string::npos) return {};
    offset = close + closing.size();
    return xml.substr(start, close - start);
}

// Each stretch of unchanged bytes is copied with one append. Example: for "a<b", at i=1 it appends
// "a" and "&lt;" and sets run to 2, and the final append adds "b". The reserve of one-eighth extra
// is only a starting size.
std::string XmlRpcUtil::xmlEncode(const std::string& raw) {
    std::string out;
    out.reserve(raw.size() + raw.size() / 8);
    std::size_t run = 0;  // start of the bytes copied as they are
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        const char* replacement = nullptr;
        switch (c) {
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            case '&':
                replacement = "&amp;";
                break;
            case '\'':
                replacement = "&apos;";
                break;
            case '"':
                replacement = "&quot;";
                break;
            case '\r':
                replacement = "&#13;";
                break;
            default:
                continue;
        }
        out.append(raw, run, i - run);
        out.append(replacement);
        run = i + 1;
    }
    out.append(raw, run, std::string::npos);
    return out;
}

std::string XmlRpcUtil::xmlDecode(const std::string& encoded) {
    // Without any '&' nothing can change, so the input is returned as it is.
    if (encoded.find('&') == std::string::npos) return encoded;
    std::string out;
    out.reserve(encoded.size());
    std::size_t i = 0;
    while (i < encoded.size()) {
        const char c = encoded[i];
        // An '&' as the last byte cannot begin a reference, so it is copied.
        if (c != '&' || i + 1 >= encoded.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        bool replaced = false;
        // Named entities are tried first, and each name includes its ';'. compare clips at the end
        // of the text, so a cut-off "&am" at the end does not match.
        for (const Entity& e : kEntities) {
            const std::size_t n = std::strlen(e.name);
            if (encoded.compare(i + 1, n, e.name) == 0) {
                out.push_back(e.c);
                i += 1 + n;
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        unsigned long code = 0;
        std::size_t length = 0;
        // Numeric references become UTF-8, so the result can hold bytes above 0x7F that fromUtf8
        // later checks.
        if (ReadNumericReference(encoded, i, code, length)) {
            AppendUtf8(code, out);
            i += length;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Example: byte 0xE9 is not printable ASCII but passes IsXmlChar, so the run before it is flushed
// and 0xC3 0xA9 are appended.
bool XmlRpcUtil::toUtf8(const std::string& latin1, std::string& utf8) {
    utf8.clear();
    utf8.reserve(latin1.size() + latin1.size() / 8);
    std::size_t run = 0;  // start of the ASCII bytes copied as they are
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
        if (c >= 0x20 && c < 0x80) continue;
        // Tab, line feed and carriage return stay in the copied run like printable ASCII. Any
        // other control byte ends the conversion with false and leaves utf8 partly filled.
        if (!IsXmlChar(c)) return false;
        if (c < 0x80) continue;
        utf8.append(latin1, run, i - run);
        AppendUtf8(c, utf8);
        run = i + 1;
    }
    utf8.append(latin1, run, std::string::npos);
    return true;
}

// Printable ASCII and the three allowed control bytes stay in the run, and every other byte must
// open a two-byte sequence. On false, latin1 is left partly filled.
bool XmlRpcUtil::fromUtf8(const std::string& utf8, std::string& latin1) {
    latin1.clear();
    latin1.reserve(utf8.size());
    std::size_t run = 0;  // start of the ASCII bytes copied as they are
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x20 && b < 0x80) {
            ++i;
            continue;
        }
        if (b < 0x80) {
            if (!IsXmlChar(b)) return false;
            ++i;
            continue;
        }
        latin1.append(utf8, run, i - run);
        // Only two-byte sequences can stand for U+0080..U+00FF: lead byte 0xC2 or 0xC3.
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= utf8.size()) return false;
        const auto b2 = static_cast<unsigned char>(utf8[i + 1]);
        // The second byte must be a continuation byte of the form 10xxxxxx. Example: 0xC3 0xA9
        // gives (0x03<<6)|0x29 = 0xE9.
        if ((b2 & 0xC0) != 0x80) return false;
        latin1.push_back(static_cast<char>(((b & 0x1F) << 6) | (b2 & 0x3F)));
        i += 2;
        run = i;
    }
    latin1.append(utf8, run, std::string::npos);
    return true;
}

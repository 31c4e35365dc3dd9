/*
 * Holds one XML-RPC value in the variant value_, whose active alternative is its type, and
 * converts it to and from XML-RPC text. Non-const accessors and indexers turn an invalid value
 * into the requested type on first use and throw XmlRpcError on any other mismatch, while const
 * accessors only read. write appends the wire form recursively, converting text from ISO-8859-1 to
 * UTF-8 and escaping it through XmlRpcUtil. read parses one <value> element at a position and
 * recurses through readArray and readStruct, with a depth checked against kMaxNesting. A failed
 * read leaves the value cleared and the position where it was.
 */
#include "XmlRpc/XmlRpcValue.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "XmlRpc/XmlRpcError.h"
#include "XmlRpc/XmlRpcUtil.h"

namespace {

// Messages carried by the XmlRpcError thrown on misuse or on a value that cannot be written.
constexpr const char* kTypeError = "XmlRpc type error";
constexpr const char* kArrayError = "XmlRpc type error: expected an array";
constexpr const char* kRangeError = "XmlRpc range error: array index too large";
constexpr const char* kStructError = "XmlRpc type error: expected a struct";
constexpr const char* kTextError = "XmlRpc value error: text holds a character XML cannot carry";
constexpr const char* kDoubleError = "XmlRpc value error: double is not a finite number";

// Printed forms are cut here (a date whose fields print longer than the wire form).
constexpr std::size_t kMaxDateChars = 19;
// Base64: 18 groups of three bytes (72 characters) per line.
constexpr std::size_t kBase64GroupsPerLine = 18;

// The index of each character is its six-bit digit value. Base64Digit is the inverse and answers
// -1 for any other character, which the decoder skips.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Appends to out without clearing it. Each three bytes become four digits: bytes 0x01 0x02 0x03
// make v=0x010203, which gives digits 0, 16, 8 and 3.
void EncodeBase64(const XmlRpcValue::BinaryData& data, std::string& out) {
    std::size_t groups = 0;
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(kBase64Alphabet[(v >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(v >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(v >> 6) & 0x3F]);
        out.push_back(kBase64Alphabet[v & 0x3F]);
        // A line break follows every 18th full group, so full lines hold 72 characters.
        if (++groups == kBase64GroupsPerLine) {
            out.push_back('\n');
            groups = 0;
        }
    }
    // One leftover byte yields two digits and "==", and two leftover bytes yield three digits and
    // "=". DecodeBase64 needs this padding to keep the tail.
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        const unsigned v = data[i] << 16;
        out.push_back(kBase64Alphabet[(v >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(v >> 12) & 0x3F]);
        out.append("==");
    } else if (rest == 2) {
        const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        out.push_back(kBase64Alphabet[(v >> 18) & 0x3F]);
        out.push_back(kBase64Alphabet[(v >> 12) & 0x3F]);
        out.push_back(kBase64Alphabet[(v >> 6) & 0x3F]);
        out.push_back('=');
    }
}

// Characters outside the alphabet are skipped; the first '=' ends the data; a final group of two
// or three characters counts only when closed by '='.
void DecodeBase64(const std::string& text, std::size_t begin, std::size_t end,
                  XmlRpcValue::BinaryData& out) {
    // group collects digits until four are in hand, n counts them, and padded records that an '='
    // ended the scan.
    unsigned group[4];
    int n = 0;
    bool padded = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == '=') {
            padded = true;
            break;
        }
        const int d = Base64Digit(text[i]);
        if (d < 0) continue;
        group[n++] = static_cast<unsigned>(d);
        if (n == 4) {
            // Four six-bit digits pack into 24 bits, which are split into three bytes, high byte
            // first.
            const unsigned v = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
            out.push_back(static_cast<unsigned char>(v >> 16));
            out.push_back(static_cast<unsigned char>(v >> 8));
            out.push_back(static_cast<unsigned char>(v));
            n = 0;
        }
    }
    // Without '=' a partial final group is dropped. A single digit before '=' is also dropped,
    // because it cannot form a byte.
    if (!padded) return;
    if (n == 2) {
        // Two digits carry 12 bits, and the top 8 of them are the byte. For example, digits 16 and
        // 16 give (16<<2)|(16>>4) = 65.
        out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
    } else if (n == 3) {
        const unsigned v = (group[0] << 18) | (group[1] << 12) | (group[2] << 6);
        out.push_back(static_cast<unsigned char>(v >> 16));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
}

// A base-10 integer: leading white space and a sign allowed, stops at the first non-digit.
// False without digits or beyond the 32-bit range.
bool ReadInteger(const std::string& xml, std::size_t& offset, std::int32_t& value) {
    // Works on a copy of the position and writes offset and value only on success.
    std::size_t i = offset;
    while (i < xml.size() && XmlRpcUtil::isSpace(xml[i]))
        ++i;
    bool negative = false;
    if (i < xml.size() && (xml[i] == '+' || xml[i] == '-')) {
        negative = xml[i] == '-';
        ++i;
    }
    const std::size_t digits = i;
    long long n = 0;
    while (i < xml.size() && xml[i] >= '0' && xml[i] <= '9') {
        n = n * 10 + (xml[i] - '0');
        // A bound one above INT32_MAX keeps n small in a long long and still lets "-2147483648"
        // through. Any longer run of digits fails at once.
        if (n > static_cast<long long>(INT32_MAX) + 1) return false;
        ++i;
    }
    if (i == digits) return false;
    if (negative) n = -n;
    // After negation only INT32_MIN can use the extra value, so "2147483648" without a '-' fails
    // here.
    if (n < INT32_MIN || n > INT32_MAX) return false;
    value = static_cast<std::int32_t>(n);
    offset = i;
    return true;
}

// The text from offset up to the next '<'; false when none follows.
bool TextToNextTag(const std::string& xml, std::size_t offset, std::size_t& end) {
    // end is npos when no '<' follows, and callers treat that as a failed read.
    end = xml.find('<', offset);
    return end != std::string::npos;
}

// "%4d%2d%2dT%2d:%2d:%2d": each field reads at most its width of digits after optional blanks.
bool ScanDate(const std::string& text, XmlRpcValue::DateTime& date) {
    // Field f is read into *fields[f]. A separator is required only before hour, minute and
    // second, so the date part has none.
    std::int32_t* fields[] = {&date.year, &date.month,  &date.day,
                              &date.hour, &date.minute, &date.second};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    const char separators[] = {0, 0, 0, 'T', ':', ':'};
    std::size_t i = 0;
    for (int f = 0; f < 6; ++f) {
        if (separators[f] != 0) {
            if (i >= text.size() || text[i] != separators[f]) return false;
            ++i;
        }
        while (i < text.size() && XmlRpcUtil::isSpace(text[i]))
            ++i;
        bool negative = false;
        // A sign uses up one place of the field's width, so "-5" in a two-wide field reads one
        // digit.
        int width = widths[f];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            ++i;
            --width;
        }
        int n = 0;
        int count = 0;
        // Stops early at a non-digit, so short fields are accepted. Text after the seconds is not
        // examined.
        while (count < width && i < text.size() && text[i] >= '0' && text[i] <= '9') {
            n = n * 10 + (text[i] - '0');
            ++i;
            ++count;
        }
        if (count == 0) return false;
        *fields[f] = negative ? -n : n;
    }
    return true;
}

// Throws for NaN and infinities. The first attempt uses kDoubleFormat and is kept only when it was
// not cut off and parses back to exactly the same double.
void WriteDouble(double value, std::string& out) {
    if (!std::isfinite(value)) throw XmlRpcError(kDoubleError);
    char text[400];
    const int n = std::snprintf(text, sizeof text, XmlRpcValue::kDoubleFormat, value);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof text && std::strtod(text, nullptr) == value) {
        out.append(text, static_cast<std::size_t>(n));
        return;
    }
    // "%f" would lose the value (too small a magnitude): the shortest exact decimal form, still
    // without an exponent, which every XML-RPC reader takes.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    out.append(text, r.ptr);
}

}  // namespace

// The result of fromXml is discarded here. A failed read leaves the value cleared and offset
// unchanged.
XmlRpcValue::XmlRpcValue(const std::string& xml, std::size_t& offset) {
    fromXml(xml, offset);
}

XmlRpcValue& XmlRpcValue::operator=(const XmlRpcValue& other) {
    if (this != &other) {
        // Copy first: other may be an element of this value.
        XmlRpcValue copy(other);
        value_ = std::move(copy.value_);
    }
    return *this;
}

// Stored as std::int32_t so that the active alternative matches TypeInt.
XmlRpcValue& XmlRpcValue::operator=(int value) {
    value_ = std::int32_t{value};
    return *this;
}

XmlRpcValue& XmlRpcValue::operator=(bool value) {
    value_ = value;
    return *this;
}

XmlRpcValue& XmlRpcValue::operator=(double value) {
    value_ = value;
    return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const char* value) {
    value_ = std::string(value);
    return *this;
}

XmlRpcValue& XmlRpcValue::operator=(const std::string& value) {
    value_ = value;
    return *this;
}

// For a string the count is in bytes. Other scalar types and an invalid value throw.
int XmlRpcValue::size() const {
    switch (getType()) {
        case TypeString:
            return static_cast<int>(std::get<std::string>(value_).size());
        case TypeBase64:
            return static_cast<int>(std::get<BinaryData>(value_).size());
        case TypeArray:
            return static_cast<int>(std::get<ValueArray>(value_).size());
        case TypeStruct:
            return static_cast<int>(std::get<ValueStruct>(value_).size());
        default:
            throw XmlRpcError(kTypeError);
    }
}

// An invalid value takes the default of the requested type: false, 0, 0.0, an empty string, a
// default DateTime or an empty container. A value of any other type throws rather than being
// converted.
void XmlRpcValue::assertType(Type type) {
    if (getType() == type) return;
    if (getType() != TypeInvalid) throw XmlRpcError(kTypeError);
    switch (type) {
        case TypeBoolean:
            value_ = false;
            break;
        case TypeInt:
            value_ = std::int32_t{0};
            break;
        case TypeDouble:
            value_ = 0.0;
            break;
        case TypeString:
            value_ = std::string();
            break;
        case TypeDateTime:
            value_ = DateTime{};
            break;
        case TypeBase64:
            value_ = BinaryData{};
            break;
        case TypeArray:
            value_ = ValueArray{};
            break;
        case TypeStruct:
            value_ = ValueStruct{};
            break;
        case TypeInvalid:
            break;
    }
}

namespace {
// Reads without changing the type, so an invalid value throws here, unlike with the non-const
// accessors.
template <typename T>
const T& Get(const auto& variant) {
    const T* p = std::get_if<T>(&variant);
    if (p == nullptr) throw XmlRpcError(kTypeError);
    return *p;
}
}  // namespace

// The returned reference points into the active alternative, so it is valid only while the value
// keeps this type.
bool& XmlRpcValue::asBool() {
    assertType(TypeBoolean);
    return std::get<bool>(value_);
}
std::int32_t& XmlRpcValue::asInt() {
    assertType(TypeInt);
    return std::get<std::int32_t>(value_);
}
double& XmlRpcValue::asDouble() {
    assertType(TypeDouble);
    return std::get<double>(value_);
}
std::string& XmlRpcValue::asString() {
    assertType(TypeString);
    return std::get<std::string>(value_);
}
XmlRpcValue::DateTime& XmlRpcValue::asDateTime() {
    assertType(TypeDateTime);
    return std::get<DateTime>(value_);
}
XmlRpcValue::BinaryData& XmlRpcValue::asBinary() {
    assertType(TypeBase64);
    return std::get<BinaryData>(value_);
}
XmlRpcValue::ValueArray& XmlRpcValue::asArray() {
    assertType(TypeArray);
    return std::get<ValueArray>(value_);
}
XmlRpcValue::ValueStruct& XmlRpcValue::asStruct() {
    assertType(TypeStruct);
    return std::get<ValueStruct>(value_);
}
bool XmlRpcValue::asBool() const {
    return Get<bool>(value_);
}
std::int32_t XmlRpcValue::asInt() const {
    return Get<std::int32_t>(value_);
}
double XmlRpcValue::asDouble() const {
    return Get<double>(value_);
}
const std::string& XmlRpcValue::asString() const {
    return Get<std::string>(value_);
}
const XmlRpcValue::DateTime& XmlRpcValue::asDateTime() const {
    return Get<DateTime>(value_);
}
const XmlRpcValue::BinaryData& XmlRpcValue::asBinary() const {
    return Get<BinaryData>(value_);
}
const XmlRpcValue::ValueArray& XmlRpcValue::asArray() const {
    return Get<ValueArray>(value_);
}
const XmlRpcValue::ValueStruct& XmlRpcValue::asStruct() const {
    return Get<ValueStruct>(value_);
}

// An invalid value becomes an empty array, and an index past the end grows the array to index+1
// elements, so v[2] on an empty value gives three elements. Growing can move the elements, so
// references taken earlier must not be kept.
XmlRpcValue& XmlRpcValue::operator[](int i) {
    if (i < 0) throw XmlRpcError(kRangeError);
    if (getType() == TypeInvalid) value_ = ValueArray{};
    ValueArray* array = std::get_if<ValueArray>(&value_);
    if (array == nullptr) throw XmlRpcError(kArrayError);
    if (array->size() < static_cast<std::size_t>(i) + 1)
        array->resize(static_cast<std::size_t>(i) + 1);
    return (*array)[static_cast<std::size_t>(i)];
}

// Never grows: a negative or too-large index throws kRangeError.
const XmlRpcValue& XmlRpcValue::operator[](int i) const {
    const ValueArray* array = std::get_if<ValueArray>(&value_);
    if (array == nullptr) throw XmlRpcError(kArrayError);
    if (i < 0 || array->size() < static_cast<std::size_t>(i) + 1) throw XmlRpcError(kRangeError);
    return (*array)[static_cast<std::size_t>(i)];
}

// An invalid value becomes an empty struct, and any other non-struct type throws kStructError.
XmlRpcValue& XmlRpcValue::operator[](const std::string& name) {
    if (getType() == TypeInvalid) value_ = ValueStruct{};
    ValueStruct* members = std::get_if<ValueStruct>(&value_);
    if (members == nullptr) throw XmlRpcError(kStructError);
    return (*members)[name];
}

// Never throws: a value that is not a struct simply has no members.
bool XmlRpcValue::hasMember(const std::string& name) const {
    const ValueStruct* members = std::get_if<ValueStruct>(&value_);
    return members != nullptr && members->count(name) != 0;
}

std::string XmlRpcValue::toXml() const {
    std::string out;
    write(out);
    return out;
}

// Appends to out. An invalid value writes nothing, not even a <value> element.
void XmlRpcValue::write(std::string& out) const {
    switch (getType()) {
        case TypeInvalid:
            return;
        case TypeBoolean:
            out.append(std::get<bool>(value_) ? "<value><boolean>1</boolean></value>"
                                              : "<value><boolean>0</boolean></value>");
            return;
        case TypeInt: {
            char text[16];
            // 16 bytes hold the longest int32 text, "-2147483648", together with its terminator.
            std::snprintf(text, sizeof text, "%d", std::get<std::int32_t>(value_));
            out.append("<value><i4>").append(text).append("</i4></value>");
            return;
        }
        case TypeDouble:
            out.append("<value><double>");
            WriteDouble(std::get<double>(value_), out);
            out.append("</double></value>");
            return;
        case TypeString: {
            std::string utf8;
            // Strings are converted from ISO-8859-1 to UTF-8 first and then entity-encoded. A
            // control byte that XML cannot carry throws instead of being dropped.
            if (!XmlRpcUtil::toUtf8(std::get<std::string>(value_), utf8)) {
                throw XmlRpcError(kTextError);
            }
            out.append("<value>").append(XmlRpcUtil::xmlEncode(utf8)).append("</value>");
            return;
        }
        case TypeDateTime: {
            const DateTime& d = std::get<DateTime>(value_);
            char text[80];
            // The year zero-padded: a blank-padded year would not read back.
            std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%02d", d.year, d.month, d.day,
                          d.hour, d.minute, d.second);
            // Fields printed wider than their width lengthen the text, so it is cut at
            // kMaxDateChars.
            text[kMaxDateChars] = '\0';
            out.append("<value><dateTime.iso8601>")
                .append(text)
                .append("</dateTime.iso8601></value>");
            return;
        }
        case TypeBase64:
            out.append("<value><base64>");
            EncodeBase64(std::get<BinaryData>(value_), out);
            out.append("</base64></value>");
            return;
        case TypeArray:
            out.append("<value><array><data>");
            // Each element writes its own <value> element recursively.
            for (const XmlRpcValue& v : std::get<ValueArray>(value_))
                v.write(out);
            out.append("</data></array></value>");
            return;
        case TypeStruct:
            out.append("<value><struct>");
            // Members are written in the container's iteration order, and names get the same
            // conversion and escaping as strings.
            for (const auto& [name, v] : std::get<ValueStruct>(value_)) {
                std::string utf8;
                if (!XmlRpcUtil::toUtf8(name, utf8)) throw XmlRpcError(kTextError);
                out.append("<member><name>").append(XmlRpcUtil::xmlEncode(utf8)).append("</name>");
                v.write(out);
                out.append("</member>");
            }
            out.append("</struct></value>");
            return;
    }
}

// A top-level read starts at depth 0, and each array element or struct member adds one.
bool XmlRpcValue::fromXml(const std::string& xml, std::size_t& offset) {
    return read(xml, offset, 0);
}

bool XmlRpcValue::read(const std::string& xml, std::size_t& offset, int depth) {
    // Cleared first so that a failed read never leaves an old value behind. entry keeps the
    // position to restore.
    clear();
    const std::size_t entry = offset;
    std::size_t pos = offset;
    // A depth past kMaxNesting fails this value and, with it, every enclosing array and struct,
    // since they fail on any element they cannot read.
    if (depth > XmlRpcUtil::kMaxNesting || !XmlRpcUtil::nextTagIs("<value>", xml, pos)) {
        return false;
    }
    const std::size_t afterValue = pos;
    // getNextTag answers "" when text rather than a tag follows <value>, which marks an untyped
    // string.
    const std::string tag = XmlRpcUtil::getNextTag(xml, pos);

    // Reads up to the next '<', decodes entities and then converts UTF-8 to ISO-8859-1, so a
    // character beyond U+00FF makes the read fail.
    auto readText = [&](std::size_t from) {
        std::size_t end = 0;
        if (!TextToNextTag(xml, from, end)) return false;
        std::string latin1;
        if (!XmlRpcUtil::fromUtf8(XmlRpcUtil::xmlDecode(xml.substr(from, end - from)), latin1)) {
            return false;
        }
        value_ = std::move(latin1);
        pos = end;
        return true;
    };

    bool ok = false;
    if (tag == "<boolean>") {
        std::int32_t n = 0;
        // Only 0 and 1 are booleans, so "2" fails the value.
        ok = ReadInteger(xml, pos, n) && (n == 0 || n == 1);
        if (ok) value_ = (n == 1);
    } else if (tag == "<i4>" || tag == "<int>") {
        std::int32_t n = 0;
        ok = ReadInteger(xml, pos, n);
        if (ok) value_ = n;
    } else if (tag == "<double>") {
        // strtod skips leading white space and stops at the '<' of the closing tag. The string's
        // terminator bounds it at the end of the text.
        const char* start = xml.c_str() + pos;
        char* end = nullptr;
        const double d = std::strtod(start, &end);
        // NaN and infinite text, including overflow to infinity, fail the value, matching what
        // WriteDouble refuses to write.
        ok = end != start && std::isfinite(d);
        if (ok) {
            value_ = d;
            pos += static_cast<std::size_t>(end - start);
        }
    } else if (tag.empty()) {
        ok = readText(pos);
    } else if (tag == "<string>") {
        ok = readText(pos);
    } else if (tag == "</value>") {
        // No type tag and no text: an empty string, or the white space before </value>.
        ok = readText(afterValue);
    } else if (tag == "<dateTime.iso8601>") {
        std::size_t end = 0;
        DateTime date;
        // Only the text before the next tag is scanned, so ScanDate cannot run into the closing
        // tag.
        ok = TextToNextTag(xml, pos, end) && ScanDate(xml.substr(pos, end - pos), date);
        if (ok) {
            value_ = date;
            pos = end;
        }
    } else if (tag == "<base64>") {
        std::size_t end = 0;
        ok = TextToNextTag(xml, pos, end);
        if (ok) {
            BinaryData data;
            // Decoded directly between pos and the next '<' without a copy. Stray characters such
            // as line breaks are skipped.
            DecodeBase64(xml, pos, end, data);
            value_ = std::move(data);
            pos = end;
        }
    } else if (tag == "<array>") {
        // readArray and readStruct receive this value's depth and read their children one level
        // deeper.
        ok = readArray(xml, pos, depth);
    } else if (tag == "<struct>") {
        ok = readStruct(xml, pos, depth);
    }

    // Any failure, including an unknown type tag, clears the value and restores offset.
    if (!ok) {
        clear();
        offset = entry;
        return false;
    }
    // Steps over the type's closing tag and any text up to </value>. When </value> is absent, pos
    // stays where it is and the read still succeeds.
    XmlRpcUtil::findTag("</value>", xml, pos);
    offset = pos;
    return true;
}

// Needs <data> right after <array>. <value> elements are read until the next tag is something
// else, and </data> is skipped when present. Nothing is stored until every element has been read.
bool XmlRpcValue::readArray(const std::string& xml, std::size_t& offset, int depth) {
    std::size_t pos = offset;
    if (!XmlRpcUtil::nextTagIs("<data>", xml, pos)) return false;
    ValueArray elements;
    for (;;) {
        // probe peeks without moving pos, so element.read starts from the same place the check
        // looked.
        std::size_t probe = pos;
        if (!XmlRpcUtil::nextTagIs("<value>", xml, probe)) break;
        // An element that is there but cannot be read fails the whole array: dropping it would
        // hand the method a shorter array than was sent.
        XmlRpcValue element;
        if (!element.read(xml, pos, depth + 1)) return false;
        elements.push_back(std::move(element));
    }
    XmlRpcUtil::nextTagIs("</data>", xml, pos);
    value_ = std::move(elements);
    offset = pos;
    return true;
}

// Reads <member> elements until another tag comes, so a struct with no members is accepted. Each
// name is found by parseTag from the position, then decoded and converted like string text.
bool XmlRpcValue::readStruct(const std::string& xml, std::size_t& offset, int depth) {
    std::size_t pos = offset;
    ValueStruct members;
    while (XmlRpcUtil::nextTagIs("<member>", xml, pos)) {
        std::string name;
        // A missing <name> yields an empty name, not a failure, because parseTag answers "" and ""
        // converts.
        if (!XmlRpcUtil::fromUtf8(XmlRpcUtil::xmlDecode(XmlRpcUtil::parseTag("<name>", xml, pos)),
                                  name)) {
            return false;
        }
        XmlRpcValue member;
        if (!member.read(xml, pos, depth + 1)) return false;
        members.emplace(std::move(name), std::move(member));  // a repeated name keeps its first
        // </member> is optional, and the next loop test skips white space before looking for
        // <member>.
        XmlRpcUtil::nextTagIs("</member>", xml, pos);
    }
    value_ = std::move(members);
    offset = pos;
    return true;
}

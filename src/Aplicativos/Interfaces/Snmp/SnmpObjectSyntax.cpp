/*
 * Keeps a variable-binding value as its identifier plus a text, and converts between that form and
 * BER. Decode picks the branch by identifier and stores decimal, dotted or raw text; Encode parses
 * the text back under the kept identifier. An identifier outside the table keeps its tag but no
 * text, so encoding it again gives NULL.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpObjectSyntax.h"

#include <charconv>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifierValue.h"

namespace {

bool IsApplicationNumber(const BER_Tag& tag) {
    return tag.cls == BER_Tag::kApplication && !tag.constructed &&
           (tag.number == SnmpObjectSyntax::kCounter || tag.number == SnmpObjectSyntax::kGauge ||
            tag.number == SnmpObjectSyntax::kTimeTicks);
}

bool IsApplicationOpaque(const BER_Tag& tag) {
    return tag.cls == BER_Tag::kApplication && !tag.constructed &&
           tag.number == SnmpObjectSyntax::kOpaque;
}

bool IsUniversal(const BER_Tag& tag, std::uint32_t number) {
    return tag.cls == BER_Tag::kUniversal && !tag.constructed && tag.number == number;
}

// The text as a decimal number of the given range; false when it is not one.
template <typename T>
bool ParseDecimal(const std::string& text, T& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts no leading '+', so it is skipped here; a text of only "+", or an empty
    // one, is rejected.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    // A non-number and an out-of-range value both fail, and end == last rejects trailing octets:
    // "12a" fails, and "4294967296" fails for a 32-bit unsigned.
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

}  // namespace

SnmpObjectSyntax::SnmpObjectSyntax() : BER_Type(BER_Tag::kUniversal, false, kBerNull) {}

void SnmpObjectSyntax::SetInteger(std::int32_t value) {
    SetTag(BER_Tag::kUniversal, false, kBerInteger);
    text_ = std::to_string(value);
    hasText_ = true;
}

void SnmpObjectSyntax::SetString(const char* text) {
    if (text == nullptr) {
        SetNull();
        return;
    }
    SetTag(BER_Tag::kUniversal, false, kBerOctetString);
    text_ = text;
    hasText_ = true;
}

// A null pointer gives an empty OCTET STRING that has text, unlike SetString, which turns a null
// text into NULL.
void SnmpObjectSyntax::SetOctets(const std::uint8_t* bytes, std::uint32_t n) {
    SetTag(BER_Tag::kUniversal, false, kBerOctetString);
    if (bytes == nullptr)
        text_.clear();
    else
        text_.assign(reinterpret_cast<const char*>(bytes), n);
    hasText_ = true;
}

void SnmpObjectSyntax::SetNull() {
    SetTag(BER_Tag::kUniversal, false, kBerNull);
    text_.clear();
    hasText_ = false;
}

void SnmpObjectSyntax::SetValue(const BER_Tag& tag, const std::string& text) {
    SetTag(tag.cls, tag.constructed, tag.number);
    text_ = text;
    hasText_ = true;
}

// A failed parse and the text "0" both give 0; the bool overload tells them apart.
std::int32_t SnmpObjectSyntax::GetInteger() const {
    std::int32_t value = 0;
    return GetInteger(value) ? value : 0;
}

// Only the text is checked, not the tag: an OCTET STRING holding "42" also reads as 42.
bool SnmpObjectSyntax::GetInteger(std::int32_t& value) const {
    if (!hasText_) return false;
    std::int32_t v = 0;
    if (!ParseDecimal(text_, v)) return false;
    value = v;
    return true;
}

void Encode(BER_Buffer& buffer, const SnmpObjectSyntax& value) {
    const BER_Tag tag{value.tagClass, value.constructed, value.number};
    // Returns before EncodeTag because BER_EncodeNullType writes the NULL encoding whole.
    if (!value.HasText() || IsUniversal(tag, kBerNull)) {
        BER_EncodeNullType(buffer);
        return;
    }
    if (IsUniversal(tag, kBerInteger)) {
        std::int32_t v = 0;
        if (!ParseDecimal(value.Octets(), v)) throw BER_Error(BER_Error::kBadContents);
        BER_EncodeInteger(buffer, v);
    } else if (IsUniversal(tag, kBerOctetString) || IsApplicationOpaque(tag)) {
        BER_EncodeString(buffer, value.Octets().data(),
                         static_cast<std::uint32_t>(value.Octets().size()));
    } else if (IsUniversal(tag, kBerObjectIdentifier)) {
        BER_ObjectIdentifierValue oid;
        oid.Set(value.Text());
        Encode(buffer, oid);
    } else if (IsApplicationNumber(tag)) {
        std::uint32_t v = 0;
        if (!ParseDecimal(value.Octets(), v)) throw BER_Error(BER_Error::kBadContents);
        BER_EncodeUnsigned(buffer, v);
    } else {
        BER_EncodeNullType(buffer);
        return;
    }
    // The kept identifier goes out, so a Gauge stays [APPLICATION 2] even though its contents are
    // encoded like a Counter's.
    value.EncodeTag(buffer);
}

void Decode(SnmpObjectSyntax& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (IsUniversal(tag, kBerInteger)) {
        std::int32_t v = 0;
        BER_DecodeInteger(v, buffer);
        value.SetInteger(v);
    } else if (IsUniversal(tag, kBerOctetString) || IsApplicationOpaque(tag)) {
        std::string octets;
        BER_DecodeString(octets, buffer);
        value.SetValue(tag, octets);
    } else if (IsUniversal(tag, kBerNull)) {
        BER_DecodeNull(buffer);
        value.SetNull();
    } else if (IsUniversal(tag, kBerObjectIdentifier)) {
        BER_ObjectIdentifierValue oid;
        Decode(oid, buffer);
        value.SetValue(tag, oid.Text());
    } else if (IsApplicationNumber(tag)) {
        std::uint32_t v = 0;
        BER_DecodeUnsigned(v, buffer);
        value.SetValue(tag, std::to_string(v));
    } else {
        // An identifier outside the table: its contents are read past and the value has no
        // text.
        std::uint32_t length;
        BER_DecodeLength(length, buffer);
        buffer.Skip(length);
        // SetNull resets the tag to NULL, so SetTag has to follow it to keep the received
        // identifier.
        value.SetNull();
        value.SetTag(tag.cls, tag.constructed, tag.number);
    }
}

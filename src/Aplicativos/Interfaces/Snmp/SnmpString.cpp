/*
 * Holds the octets of an SNMP string value and moves them to and from BER: Encode writes the
 * contents before the tag, so the buffer is filled from its end backwards, and Decode checks the
 * tag before it reads the contents.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpString.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

SnmpString::SnmpString(const char* text, std::uint32_t number)
    : BER_Type(number == 0 ? BER_Tag::kUniversal : BER_Tag::kApplication, false,
               number == 0 ? kBerOctetString : number) {
    Set(text);
}

void SnmpString::Set(const char* text) {
    set_ = text != nullptr;
    octets_ = set_ ? text : "";
}

// A decoded empty string still arrives with a non-null pointer, so it counts as set; only a null
// pointer makes the value unset.
void SnmpString::Set(const std::uint8_t* bytes, std::uint32_t n) {
    set_ = bytes != nullptr;
    if (set_)
        octets_.assign(reinterpret_cast<const char*>(bytes), n);
    else
        octets_.clear();
}

void Encode(BER_Buffer& buffer, const SnmpString& value) {
    BER_EncodeString(buffer, value.Octets().data(), value.Length());
    value.EncodeTag(buffer);
}

void Decode(SnmpString& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    std::string octets;
    BER_DecodeString(octets, buffer);
    value.Set(reinterpret_cast<const std::uint8_t*>(octets.data()),
              static_cast<std::uint32_t>(octets.size()));
}

/*
 * Reads the user-information element. It goes through EXTERNAL and an optional direct reference,
 * which is read and dropped, then the [0] encoding. Inside that come a version bit string and up
 * to two service lists, whose flag counts per tag are stored in serviceBits. An unexpected outer
 * structure ends the reading quietly; a version that is not a BIT STRING throws.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseUserInformation.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

namespace {

void DecodeServiceList(AcseUserInformation& value, std::uint32_t list, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader services;
    services.Begin(buffer);
    while (!services.AtEnd()) {
        BER_DecodeTag(tag, buffer);
        // A tag of 7 or more ends this list with the rest unread; it also keeps tag.number within
        // serviceBits' seven columns.
        if (tag.number >= AcseUserInformation::kServiceStrings) return;
        BER_BitStringValue bits;
        Decode(bits, buffer);
        // The flag count is the octets times 8 less the unused bits: for example, 3 octets with 3
        // unused give 21.
        value.serviceBits[list][tag.number] = 8 * bits.ByteCount() - bits.UnusedBits();
    }
}

}  // namespace

void DecodeContents(AcseUserInformation& value, BER_Buffer& buffer) {
    BER_SequenceReader information;
    information.Begin(buffer);
    if (information.AtEnd()) return;
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(BER_Tag::kUniversal, true, kBerExternal)) return;
    BER_SequenceReader external;
    external.Begin(buffer);
    if (external.AtEnd()) return;
    BER_PeekTag(tag, buffer);
    if (tag.Is(BER_Tag::kUniversal, false, kBerObjectIdentifier)) {
        BER_ObjectIdentifier directReference;
        Decode(directReference, buffer);
    }
    if (external.AtEnd()) return;
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(BER_Tag::kContext, true, 0)) return;
    BER_SequenceReader encoding;
    encoding.Begin(buffer);
    // Any identifier is accepted for the contents element; only what follows it is read.
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader contents;
    contents.Begin(buffer);
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(BER_Tag::kUniversal, false, kBerBitString))
        throw BER_Error(BER_Error::kTagMismatch);
    BER_BitStringValue version;
    Decode(version, buffer);
    value.version[0] = version.Bit(0);
    value.version[1] = version.Bit(1);
    for (std::uint32_t list = 0; list < AcseUserInformation::kServiceLists; ++list) {
        // With fewer than two lists present, the counts of the missing list stay at zero.
        if (contents.AtEnd()) return;
        DecodeServiceList(value, list, buffer);
    }
}

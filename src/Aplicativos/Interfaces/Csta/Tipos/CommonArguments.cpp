/*
 * Writes and reads the [APPLICATION 30] common arguments. The buffer is filled back to front, so
 * each element's contents go in before its length and identifier, and the later field goes in
 * before the earlier one. EncodeContents stops at the length so that Encode can add the own
 * identifier. In the same way, DecodeContents takes over once Decode has checked that identifier.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

CommonArguments::CommonArguments() : BER_Type(BER_Tag::kApplication, true, kApplicationNumber) {}

void EncodeContents(BER_Buffer& buffer, const CommonArguments& value) {
    const std::uint32_t mark = buffer.Size();
    // privateData goes in first so that it ends up after security. Its own length is added here,
    // before its [1] identifier.
    if (value.privateData.IsSet()) {
        const std::uint32_t privateMark = buffer.Size();
        EncodeContents(buffer, value.privateData);
        BER_EncodeLength(buffer, buffer.SizeSince(privateMark));
        BER_EncodeTag(buffer, BER_Tag::kContext, true, CommonArguments::kPrivateDataTag);
    }
    if (value.security.IsSet()) {
        EncodeContents(buffer, value.security);
        BER_EncodeTag(buffer, BER_Tag::kContext, true, CommonArguments::kSecurityTag);
    }
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const CommonArguments& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(CommonArguments& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    // An empty sequence leaves both fields unset.
    if (reader.AtEnd()) return;
    BER_Tag tag;
    BER_PeekTag(tag, buffer);
    // Only the tag number is compared, so a leading element numbered 0 is taken as security.
    // Anything after it must be numbered 1.
    if (tag.number == CommonArguments::kSecurityTag) {
        BER_DecodeTag(tag, buffer);
        DecodeContents(value.security, buffer);
    }
    if (reader.AtEnd()) return;
    BER_DecodeTag(tag, buffer);
    if (tag.number != CommonArguments::kPrivateDataTag) csta::RejectBadlyStructured();
    DecodeContents(value.privateData, buffer);
}

void Decode(CommonArguments& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}

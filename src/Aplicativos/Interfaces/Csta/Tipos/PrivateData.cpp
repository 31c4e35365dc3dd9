/*
 * Codes the console's private data SEQUENCE and skips private data of any other manufacturer or
 * shape. Decoding descends through three sequence readers (privateData contents, the SEQUENCE,
 * then [CONTEXT 8]) and returns early wherever the data is not the console's.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateData.h"

#include <cstring>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"

PrivateData::PrivateData() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {
    // The arc is read once here, so a later SetArc does not change an object already built.
    manufacturer.Set(PrivateEnterprise::ManufacturerOid().c_str());
}

void EncodeContents(BER_Buffer& buffer, const PrivateData& value) {
    const std::uint32_t mark = buffer.Size();
    Encode(buffer, value.choice);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, BER_Tag::kContext, true, PrivateData::kDataTag);
    // Written after the [8] element so that it reads before it; the second length covers both.
    if (value.manufacturer.value.IsSet()) Encode(buffer, value.manufacturer);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}

void DecodeContents(PrivateData& value, BER_Buffer& buffer) {
    BER_SequenceReader privateData;
    privateData.Begin(buffer);
    if (privateData.AtEnd()) return;
    BER_Tag tag;
    BER_PeekTag(tag, buffer);
    // Not the console's SEQUENCE: everything up to the end of the element is dropped when the
    // reader goes out of scope.
    if (!value.TagMatches(tag)) return;
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader sequence;
    sequence.Begin(buffer);
    if (sequence.AtEnd()) return;
    BER_PeekTag(tag, buffer);
    if (!tag.Is(BER_Tag::kUniversal, false, kBerObjectIdentifier)) return;
    // The decoded identifier replaces the configured one even when it does not match.
    Decode(value.manufacturer, buffer);
    if (PrivateEnterprise::ManufacturerOid() != value.manufacturer.Text()) return;
    // From here on the manufacturer is the configured one, so a missing or empty [8] element
    // throws instead of being skipped.
    if (sequence.AtEnd()) csta::RejectBadlyStructured();
    csta::ExpectTag(buffer, BER_Tag::kContext, true, PrivateData::kDataTag);
    BER_SequenceReader data;
    data.Begin(buffer);
    if (data.AtEnd()) csta::RejectBadlyStructured();
    Decode(value.choice, buffer);
}

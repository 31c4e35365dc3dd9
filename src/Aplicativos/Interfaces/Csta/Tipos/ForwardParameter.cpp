/*
 * Encodes and decodes the forwarding parameter SEQUENCE. Encoding writes forwardDN (when set)
 * before forwardingType and prefixes the length. Decoding reads forwardingType, then forwardDN
 * only while the sequence has bytes left.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

ForwardParameter::ForwardParameter() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void EncodeContents(BER_Buffer& buffer, const ForwardParameter& value) {
    const std::uint32_t mark = buffer.Size();
    if (value.forwardDN.IsSet()) Encode(buffer, value.forwardDN);
    Encode(buffer, value.forwardingType);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const ForwardParameter& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(ForwardParameter& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.forwardingType, buffer);
    if (!reader.AtEnd()) {
        // forwardDN's identifier is checked against its own, then its value member is decoded.
        csta::DecodeOwnTag(value.forwardDN, buffer);
        Decode(value.forwardDN.value, buffer);
    }
}

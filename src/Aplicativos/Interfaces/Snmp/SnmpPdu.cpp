/*
 * Encodes and decodes the PDU. Its fields go out last first, ahead of their length and identifier,
 * and come in in wire order after a context-class constructed identifier.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpPdu.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

SnmpPdu::SnmpPdu(std::uint32_t type) : BER_Type(BER_Tag::kContext, true, type) {}

void Encode(BER_Buffer& buffer, const SnmpPdu& value) {
    // The mark makes the length count only this PDU's fields, whatever the buffer already holds.
    const std::uint32_t mark = buffer.Size();
    Encode(buffer, value.bindings);
    Encode(buffer, value.errorIndex);
    Encode(buffer, value.errorStatus);
    Encode(buffer, value.requestId);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}

void Decode(SnmpPdu& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // A universal or primitive identifier is refused here, before any field is read.
    if (tag.cls != BER_Tag::kContext || !tag.constructed) throw BER_Error(BER_Error::kTagMismatch);
    value.SetType(tag.number);
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.requestId, buffer);
    Decode(value.errorStatus, buffer);
    Decode(value.errorIndex, buffer);
    Decode(value.bindings, buffer);
}

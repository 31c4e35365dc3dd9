/*
 * Encodes and decodes the Trap-PDU's six fields; its data words are never written or read here.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpTrapPdu.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Snmp/SnmpPdu.h"

SnmpTrapPdu::SnmpTrapPdu()
    : BER_Type(BER_Tag::kContext, true, SnmpPdu::kTrap), genericTrap(kEnterpriseSpecific) {}

void Encode(BER_Buffer& buffer, const SnmpTrapPdu& value) {
    // Fields go in reverse order because each encoding lands in front of the last one. The mark
    // lets the length cover only this PDU, not whatever the buffer already held.
    const std::uint32_t mark = buffer.Size();
    Encode(buffer, value.bindings);
    Encode(buffer, value.timeStamp);
    Encode(buffer, value.specificTrap);
    Encode(buffer, value.genericTrap);
    Encode(buffer, value.agentAddr);
    Encode(buffer, value.enterprise);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}

void Decode(SnmpTrapPdu& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.enterprise, buffer);
    Decode(value.agentAddr, buffer);
    Decode(value.genericTrap, buffer);
    Decode(value.specificTrap, buffer);
    Decode(value.timeStamp, buffer);
    Decode(value.bindings, buffer);
}

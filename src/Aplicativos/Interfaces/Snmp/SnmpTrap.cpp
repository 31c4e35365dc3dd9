/*
 * Builds SNMPv1 trap messages and turns them into octets. The constructors fill the PDU through
 * Address. Encode writes the message into a buffer the trap owns, and Octets copies it out, so
 * callers get bytes that outlive the next encoding. Decode reads a received trap in message order.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Snmp/SnmpAgentAddress.h"

SnmpTrap::SnmpTrap() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

SnmpTrap::SnmpTrap(const char* communityText, std::uint16_t origin, std::uint16_t code,
                   const std::uint16_t* data, std::uint16_t words)
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence), community(communityText) {
    // For origin 7 and code 12 the enterprise is iso.3.6.1.4.1.500.2.7.12 and specific-trap is 12;
    // a null data pointer leaves the data words empty whatever words says.
    Address(EnterpriseOf(origin, code).c_str(), SnmpTrapPdu::kEnterpriseSpecific, code);
    if (data != nullptr) pdu.data.assign(data, data + words);
}

SnmpTrap::SnmpTrap(const char* communityText, std::int32_t genericTrap)
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence), community(communityText) {
    Address(kEnterprisePrefix, genericTrap, 0);
}

void SnmpTrap::Address(const char* enterprise, std::int32_t genericTrap,
                       std::int32_t specificTrap) {
    pdu.enterprise.Set(enterprise);
    pdu.agentAddr.Set(SnmpAgentAddress::Get().c_str());
    pdu.genericTrap.Set(genericTrap);
    pdu.specificTrap.Set(specificTrap);
}

std::vector<std::uint8_t> SnmpTrap::Octets() {
    std::uint32_t n = 0;
    const std::uint8_t* bytes = nullptr;
    try {
        bytes = Encode(n);
    } catch (const BER_Error&) {
        return {};
    }
    // The copy is needed because the bytes live in encodeBuffer_, which the next Encode replaces.
    return std::vector<std::uint8_t>(bytes, bytes + n);
}

SnmpTrap::~SnmpTrap() = default;

std::string SnmpTrap::EnterpriseOf(std::uint16_t origin, std::uint16_t code) {
    return std::string(kEnterprisePrefix) + "." + std::to_string(origin) + "." +
           std::to_string(code);
}

const std::uint8_t* SnmpTrap::Encode(std::uint32_t& length) {
    // A fresh buffer on each call, so the length written below covers exactly this message. A
    // pointer returned by an earlier call is no longer valid. The parts go last to first because
    // each encoding lands in front of the previous one.
    encodeBuffer_ = std::make_unique<BER_Buffer>();
    BER_Buffer& buffer = *encodeBuffer_;
    ::Encode(buffer, pdu);
    ::Encode(buffer, community);
    ::Encode(buffer, version);
    BER_EncodeLength(buffer, buffer.Size());
    EncodeTag(buffer);
    length = buffer.Size();
    return buffer.Data();
}

void Decode(SnmpTrap& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.version, buffer);
    Decode(value.community, buffer);
    Decode(value.pdu, buffer);
}

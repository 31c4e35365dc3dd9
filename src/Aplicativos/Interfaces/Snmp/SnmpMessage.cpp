/*
 * Holds one SNMP message. The decoding constructor reads version, community and PDU in wire order
 * from a buffer it keeps, and Encode builds the whole message in a fresh buffer owned by the
 * message.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"

SnmpMessage::SnmpMessage() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

SnmpMessage::SnmpMessage(const std::uint8_t* bytes, std::uint32_t length)
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence),
      decodeBuffer_(std::make_unique<BER_Buffer>(bytes, length)) {
    Decode(version, *decodeBuffer_);
    Decode(community, *decodeBuffer_);
    Decode(pdu, *decodeBuffer_);
}

SnmpMessage::~SnmpMessage() = default;

std::unique_ptr<SnmpMessage> SnmpMessage::FromContents(const std::uint8_t* bytes,
                                                       std::uint32_t length, std::uint16_t* error) {
    try {
        // Only BER_Error becomes null; any other exception leaves the call.
        return std::make_unique<SnmpMessage>(bytes, length);
    } catch (const BER_Error& e) {
        if (error != nullptr) *error = e.code;
        return nullptr;
    }
}

const std::uint8_t* SnmpMessage::Encode(std::uint32_t& length) {
    encodeBuffer_ = std::make_unique<BER_Buffer>();
    BER_Buffer& buffer = *encodeBuffer_;
    ::Encode(buffer, pdu);
    ::Encode(buffer, community);
    ::Encode(buffer, version);
    // The buffer is new for each Encode, so its size is exactly the contents that the outer length
    // covers.
    BER_EncodeLength(buffer, buffer.Size());
    EncodeTag(buffer);
    length = buffer.Size();
    return buffer.Data();
}

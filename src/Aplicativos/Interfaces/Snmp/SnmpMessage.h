#pragma once
// Message ::= SEQUENCE { version INTEGER (0), community OCTET STRING, data PDU }
//
//   30 len | 02 01 00 | 04 n community... | A0..A3 len request-id error-status error-index
//                                                    30 len { 30 len { 06 name, value } ... }
//
// A received message is decoded from the contents of its outer SEQUENCE: the receiver has
// already read the identifier 0x30 and the length. Encoding writes the PDU, the community and
// the version, then the outer length and 0x30.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpInteger.h"
#include "Aplicativos/Interfaces/Snmp/SnmpPdu.h"
#include "Aplicativos/Interfaces/Snmp/SnmpString.h"

class SnmpMessage : public BER_Type {
public:
    SnmpMessage();
    // Decodes the contents of a received message; throws BER_Error on anything malformed.
    SnmpMessage(const std::uint8_t* bytes, std::uint32_t length);
    ~SnmpMessage() override;

    // As the constructor, at the codec's edge: null for a message that does not decode, with the
    // error's code in `error` when given.
    static std::unique_ptr<SnmpMessage> FromContents(const std::uint8_t* bytes,
                                                     std::uint32_t length,
                                                     std::uint16_t* error = nullptr);

    // Encodes the whole message; the octets stay valid until the next Encode or the message's
    // end. Throws BER_Error when a value cannot be encoded.
    const std::uint8_t* Encode(std::uint32_t& length);

    SnmpInteger version;
    SnmpString community;
    SnmpPdu pdu;
    // Not on the wire: the source port of the datagram that carried a received message, where
    // its answer goes.
    std::uint16_t replyPort = 0;

private:
    std::unique_ptr<BER_Buffer> decodeBuffer_;
    std::unique_ptr<BER_Buffer> encodeBuffer_;
};

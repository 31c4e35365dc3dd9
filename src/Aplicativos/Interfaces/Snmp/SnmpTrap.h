#pragma once
// An SNMPv1 trap message: SEQUENCE { version 0, community, Trap-PDU }.
//
// The trap of a console event (origin, code) has the enterprise iso.3.6.1.4.1.500.2.origin.code,
// the agent address of the process, generic-trap 6 (enterpriseSpecific), specific-trap = code
// and the current time as time stamp; its bindings are read from the event's data words by the
// trap's MIB file (Mib::BuildTrapBindings).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpInteger.h"
#include "Aplicativos/Interfaces/Snmp/SnmpString.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrapPdu.h"

class SnmpTrap : public BER_Type {
public:
    static constexpr const char* kEnterprisePrefix = "iso.3.6.1.4.1.500.2";

    SnmpTrap();
    // The trap of a console event (enterpriseSpecific); its bindings are added afterwards.
    SnmpTrap(const char* community, std::uint16_t origin, std::uint16_t code,
             const std::uint16_t* data, std::uint16_t words);
    // A generic trap of the agent itself (such as authenticationFailure): enterprise
    // iso.3.6.1.4.1.500.2, specific-trap 0, no bindings.
    SnmpTrap(const char* community, std::int32_t genericTrap);
    ~SnmpTrap() override;

    // The enterprise of an event's trap: "iso.3.6.1.4.1.500.2.origin.code".
    static std::string EnterpriseOf(std::uint16_t origin, std::uint16_t code);

    // As SnmpMessage::Encode.
    const std::uint8_t* Encode(std::uint32_t& length);
    // The whole message as it goes out, the time stamp taken now; empty when a value cannot be
    // encoded. Every trap of the agent leaves through here.
    std::vector<std::uint8_t> Octets();

    SnmpInteger version;
    SnmpString community;
    SnmpTrapPdu pdu;

private:
    void Address(const char* enterprise, std::int32_t genericTrap, std::int32_t specificTrap);

    std::unique_ptr<BER_Buffer> encodeBuffer_;
};

// The whole trap message, read from its outer SEQUENCE identifier on (for tests and peers).
void Decode(SnmpTrap& value, BER_Buffer& buffer);

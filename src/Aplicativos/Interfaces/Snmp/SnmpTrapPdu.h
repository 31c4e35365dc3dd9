#pragma once
// Trap-PDU ::= [CONTEXT 4] IMPLICIT SEQUENCE {
//     enterprise OBJECT IDENTIFIER, agent-addr NetworkAddress, generic-trap INTEGER,
//     specific-trap INTEGER, time-stamp TimeTicks, variable-bindings VarBindList }
// with the console event's data words that the bindings are read from.

#include <cstdint>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Snmp/SnmpInteger.h"
#include "Aplicativos/Interfaces/Snmp/SnmpNetworkAddress.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTimeTicks.h"
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

class SnmpTrapPdu : public BER_Type {
public:
    static constexpr std::int32_t kAuthenticationFailure = 4;
    static constexpr std::int32_t kEnterpriseSpecific = 6;

    SnmpTrapPdu();

    BER_ObjectIdentifier enterprise;
    SnmpNetworkAddress agentAddr;
    SnmpInteger genericTrap;
    SnmpInteger specificTrap;
    SnmpTimeTicks timeStamp;
    SnmpVarBindList bindings;
    std::vector<std::uint16_t> data;
};

void Encode(BER_Buffer& buffer, const SnmpTrapPdu& value);
void Decode(SnmpTrapPdu& value, BER_Buffer& buffer);

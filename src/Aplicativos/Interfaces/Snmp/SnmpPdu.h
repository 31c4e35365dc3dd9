#pragma once
// GetRequest-, GetNextRequest-, GetResponse- and SetRequest-PDU:
//   [CONTEXT type] IMPLICIT SEQUENCE { request-id INTEGER, error-status INTEGER,
//                                      error-index INTEGER, variable-bindings VarBindList }
// A response is made from the request itself: its type becomes 2 and its error status is set;
// the error index goes back as received.

#include <cstdint>

#include "Aplicativos/Interfaces/Snmp/SnmpInteger.h"
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

class SnmpPdu : public BER_Type {
public:
    static constexpr std::uint32_t kGetRequest = 0;
    static constexpr std::uint32_t kGetNextRequest = 1;
    static constexpr std::uint32_t kGetResponse = 2;
    static constexpr std::uint32_t kSetRequest = 3;
    static constexpr std::uint32_t kTrap = 4;

    // Error statuses (the last one is the console's own: a table row beyond the block's data).
    static constexpr std::int32_t kNoError = 0;
    static constexpr std::int32_t kTooBig = 1;
    static constexpr std::int32_t kNoSuchName = 2;
    static constexpr std::int32_t kBadValue = 3;
    static constexpr std::int32_t kReadOnly = 4;
    static constexpr std::int32_t kGenErr = 5;
    static constexpr std::int32_t kRowBeyondData = 100;

    explicit SnmpPdu(std::uint32_t type = kGetRequest);

    std::uint32_t Type() const { return number; }
    void SetType(std::uint32_t type) { number = type; }

    SnmpInteger requestId;
    SnmpInteger errorStatus;
    SnmpInteger errorIndex;
    SnmpVarBindList bindings;
};

void Encode(BER_Buffer& buffer, const SnmpPdu& value);
// Takes any context-class constructed identifier; its number becomes the type.
void Decode(SnmpPdu& value, BER_Buffer& buffer);

#pragma once
// A Get: each binding gets the value of its own OID (a block's integers as INTEGER, its texts of
// at most size - 1 characters as OCTET STRING; the system group and the agent's objects as
// SnmpProcess says). The blocks of all the bindings are read at the same time; the first
// binding in the message's order that cannot be answered gives the error status and index.

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

class GetRequest : public SnmpProcess {
public:
    using SnmpProcess::SnmpProcess;

    std::int32_t Process() override;
};

#pragma once
// A Get on a block: each binding gets the value of its field (integers as INTEGER, texts of at
// most size - 1 characters as OCTET STRING).

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

class GetRequest : public SnmpProcess {
public:
    using SnmpProcess::SnmpProcess;

    std::int32_t Process() override;
    // Fills every binding of `bindings` from the block; the error status.
    std::int32_t FillBindings();
};

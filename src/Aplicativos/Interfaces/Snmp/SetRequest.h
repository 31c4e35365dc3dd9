#pragma once
// A Set on a block. The bindings are applied to a copy of the block, from the head of the list;
// the first error answers at once and nothing is written. When every binding is applied the
// whole block is written back to its application and the answer is noError.
//
// A NULL value deletes a table row (the following rows move up) and ends the bindings; for a
// scalar it is badValue. A row beyond the end of the block makes the block one row longer.
// Only read-write objects can be set (others: noSuchName).

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

class SetRequest : public SnmpProcess {
public:
    using SnmpProcess::SnmpProcess;

    std::int32_t Process() override;
};

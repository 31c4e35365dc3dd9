#pragma once
// A Set. Every block the bindings name is read first; then the bindings are applied in the
// message's order, each block's to a copy of it, the agent's own objects checked; the first
// error answers with its binding's index and nothing is written or changed. When every binding
// is applied the agent's objects take their values and each block changed is written back whole
// to its application; the answer is noError.
//
// A NULL value deletes a table row (the following rows move up) and ends the bindings; for a
// scalar it is badValue. A row beyond the end of a block makes the block one row longer.
// Only read-write objects can be set (others: noSuchName); the system group cannot (genErr).

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

class SetRequest : public SnmpProcess {
public:
    using SnmpProcess::SnmpProcess;

    std::int32_t Process() override;
};

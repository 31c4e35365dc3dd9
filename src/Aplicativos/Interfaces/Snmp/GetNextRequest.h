#pragma once
// A GetNext: each binding's OID is replaced by the next object the agent has after it, in
// numeric OID order, with that object's value:
//   iso.3.6.1.2.1.1.1.0                         the system group's object
//   iso.3.6.1.4.1.500.1.10009.1001.1.{2,3}.0    the agent's trap-port and value objects (with
//                                               the session; the login object is never read)
//   iso.3.6.1.4.1.500.1.A.B...                  the instances of each block module of the MIB
//                                               directory (with the session): its scalars that
//                                               lie within the block's data, and one instance
//                                               per row the block holds for each table column
// A module's block is read when a binding reaches it; a module that does not load, or whose
// block its application refuses, is passed. Past the last object the answer is noSuchName.

#include <cstdint>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

class GetNextRequest : public SnmpProcess {
public:
    using SnmpProcess::SnmpProcess;

    std::int32_t Process() override;

private:
    // The next object after `from` and its value.
    std::int32_t Next(const std::string& from, std::string& name, SnmpObjectSyntax& value);
};

#pragma once
// VarBind ::= SEQUENCE { name OBJECT IDENTIFIER, value ObjectSyntax }, with the field of the
// parameter block that the name resolves to while a request is processed.

#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Snmp/SnmpFieldDescriptor.h"
#include "Aplicativos/Interfaces/Snmp/SnmpObjectSyntax.h"

class SnmpVarBind : public BER_Type {
public:
    SnmpVarBind();
    ~SnmpVarBind() override;

    BER_ObjectIdentifier name;
    SnmpObjectSyntax value;
    SnmpFieldDescriptor field;
    // The binding before this one in the message (see SnmpVarBindList).
    std::unique_ptr<SnmpVarBind> next;
};

void Encode(BER_Buffer& buffer, const SnmpVarBind& value);
void Decode(SnmpVarBind& value, BER_Buffer& buffer);

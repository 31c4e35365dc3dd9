#pragma once
// SEQUENCE OF OCTET STRING: the voice messages an operation names.

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Util/ListaTipoPointerArray.h"

class MessageIDList : public BER_Type {
public:
    MessageIDList();

    ListaTipoPointerArray<BER_OctetString> items;
};

// An item that is not an OCTET STRING throws general problem 2.
void DecodeContents(MessageIDList& value, BER_Buffer& buffer);
void Decode(MessageIDList& value, BER_Buffer& buffer);

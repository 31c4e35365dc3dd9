#pragma once
// SEQUENCE OF connection list items, in list order. The parts present in an item pick its
// [CONTEXT k] constructed wrapper and contents:
//   k  present                    contents
//   0  new connection             ConnectionID
//   1  endpoint                   DeviceID
//   2  old connection             ConnectionID
//   3  new + endpoint             SEQUENCE { new, endpoint }
//   4  new + old                  SEQUENCE { new, old }
//   5  endpoint + old             SEQUENCE { endpoint, old }
//   6  all three                  SEQUENCE { new, endpoint, old }
// An item with none of its parts set says nothing and is not written.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Util/ListaTipoPointerArray.h"

struct ConnectionListItem {
    ConnectionID newConnection;
    DeviceID endpoint;
    ConnectionID oldConnection;
};

class ConnectionList : public BER_Type {
public:
    ConnectionList();

    // Takes ownership of `item` (created with new).
    void Add(ConnectionListItem* item) { items.AdicionarItem(item); }
    bool IsEmpty() const { return items.NumeroDeItens() == 0; }

    ListaTipoPointerArray<ConnectionListItem> items;
};

void EncodeContents(BER_Buffer& buffer, const ConnectionList& value);
void Encode(BER_Buffer& buffer, const ConnectionList& value);

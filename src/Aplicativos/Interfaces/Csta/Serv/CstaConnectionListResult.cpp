/*
 * Builds the connection-list result used by conference and transfer replies. SetConnection fills a
 * ConnectionID, AddItem appends copies of the given parts to connections, and Encode writes the
 * SEQUENCE.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaConnectionListResult.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

void CstaConnectionListResult::SetConnection(ConnectionID& connection, std::uint32_t call,
                                             const char* device) {
    connection.call = call;
    connection.device.Set(device);
}

void CstaConnectionListResult::AddItem(const ConnectionID* newConnection, const char* endpoint,
                                       const ConnectionID* oldConnection) {
    // Parts passed as null stay at the item's defaults, so only the given fields are set.
    auto* item = new ConnectionListItem;
    if (newConnection != nullptr) {
        SetConnection(item->newConnection, newConnection->call, newConnection->device.Text());
    }
    if (endpoint != nullptr) item->endpoint.Set(endpoint);
    if (oldConnection != nullptr) {
        SetConnection(item->oldConnection, oldConnection->call, oldConnection->device.Text());
    }
    connections.Add(item);
}

void CstaConnectionListResult::Encode(BER_Buffer& b) const {
    // The fields are written last-first, followed by the length of everything written since mark
    // and then the SEQUENCE tag. The buffer therefore builds the encoding from its end, and call
    // comes out first.
    const std::uint32_t mark = b.Size();
    if (extensions.IsSet()) ::Encode(b, extensions);
    if (alwaysWriteList_ || !connections.IsEmpty()) ::Encode(b, connections);
    ::Encode(b, call);
    BER_EncodeLength(b, b.SizeSince(mark));
    BER_EncodeSequenceTag(b);
}

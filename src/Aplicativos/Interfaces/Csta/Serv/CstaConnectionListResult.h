#pragma once
// The result of the conference, transfer and single-step transfer operations:
//   SEQUENCE { call ConnectionID, connections ConnectionList OPT, CommonArguments OPT }
// (conferenceCall / transferredCall first). The conference and single-step transfer results
// leave out an empty list; the transfer result always writes it.

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionList.h"

class CstaConnectionListResult {
public:
    explicit CstaConnectionListResult(bool alwaysWriteList) : alwaysWriteList_(alwaysWriteList) {}

    // A connection with that call and device text.
    static void SetConnection(ConnectionID& connection, std::uint32_t call, const char* device);
    // Appends an item; a null connection or endpoint leaves that part out.
    void AddItem(const ConnectionID* newConnection, const char* endpoint,
                 const ConnectionID* oldConnection);

    void Encode(BER_Buffer& buffer) const;

    ConnectionID call;
    ConnectionList connections;
    CommonArguments extensions;

private:
    bool alwaysWriteList_;
};

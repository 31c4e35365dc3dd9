#pragma once
// A GetNext on a block. Without ".A.B" in the OID (a walk from a prefix of the enterprise
// subtree) the first module file, in name order, whose name begins with the request's OID gives
// application and block. Each binding's OID is replaced by the next one of the module
// (Mib::GetNextOid) and answered as a Get. A GetNext stays within the module of its block: at
// its end the answer is noSuchName.

#include "Aplicativos/Interfaces/Snmp/GetRequest.h"

class GetNextRequest : public GetRequest {
public:
    using GetRequest::GetRequest;

    int Start() override;
    bool LoadMib() override;
    std::int32_t Process() override;

    // The first module file of `directory` whose name begins with `prefix`, as application and
    // block; false when there is none.
    static bool FindModule(const std::string& directory, const std::string& prefix,
                           std::uint16_t& app, std::uint16_t& block);
};

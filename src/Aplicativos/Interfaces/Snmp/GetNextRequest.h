#pragma once
// A GetNext on the blocks of the MIB directory. The modules are taken in the numeric order of
// their OIDs (iso.3.6.1.4.1.500.1.A.B, by A then B): the request goes to the first module that
// holds its OID or comes after it. Each binding's OID is replaced by the next instance of that
// module in numeric OID order (Mib::GetNextOid, table rows as the block's data holds them,
// fields beyond the data skipped) and answered as a Get.
//
// A request of one binding that reaches the end of its module goes on to the first instance of
// the next module (another block read), so that a walk of the enterprise subtree passes from one
// module to the next; past the last module, or at the end of a module for a request of several
// bindings, the answer is noSuchName.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/GetRequest.h"

class GetNextRequest : public GetRequest {
public:
    using GetRequest::GetRequest;

    int Start() override;
    bool LoadMib() override;
    std::int32_t Process() override;
    std::int32_t OnReadRefused() override;

    // The modules of `directory` (application, block), in numeric order.
    static std::vector<std::pair<std::uint16_t, std::uint16_t>> ListModules(
        const std::string& directory);
    // The first module of `directory` that holds the enterprise-relative OID `rest` (".A.B...")
    // or comes after it; false when there is none.
    static bool FindModule(const std::string& directory, const std::string& rest,
                           std::uint16_t& app, std::uint16_t& block);

private:
    // Goes on to the first module after the current one that loads: kPending, or noSuchName
    // when there is none.
    std::int32_t NextModule();
};

#pragma once
// What a request needs from the peer's client: the block read and write requests to the owning
// applications, the agent's own objects, the answer to the peer, and the MIB modules.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/MibCache.h"

class SnmpMessage;
class SnmpObjectSyntax;

class SnmpProcessHost {
public:
    virtual ~SnmpProcessHost() = default;

    // A parameter read of the block (APL_READ to the application); false when it cannot be sent.
    virtual bool RequestBlockRead(std::uint16_t app, std::uint16_t block) = 0;
    // The block as a read for another request brought it a moment ago, when nothing has been
    // written to it since: true with `data` filled. Otherwise the block is read.
    virtual bool RecentBlock(std::uint16_t /*app*/, std::uint16_t /*block*/,
                             std::vector<std::uint16_t>& /*data*/) {
        return false;
    }
    // The whole block written back (APL_WRITE); false when it cannot be sent.
    virtual bool RequestBlockWrite(std::uint16_t app, std::uint16_t block,
                                   const std::uint16_t* data, std::uint16_t words) = 0;
    // The request answered as a GetResponse with this error status (the error index as the
    // message holds it).
    virtual void SendResponse(SnmpMessage& message, std::int32_t status) = 0;

    // The module of a block, and the block modules there are in numeric order (MibCache).
    virtual std::shared_ptr<const Mib> BlockModule(std::uint16_t app, std::uint16_t block) = 0;
    virtual std::shared_ptr<const std::vector<MibCache::Block>> BlockModules() = 0;

    // The agent's own objects (SnmpClient::kLocalPrefix): the Get of one, its error status.
    virtual std::int32_t LocalGet(const std::string& oid, bool session,
                                  SnmpObjectSyntax& value) = 0;
    // A Set of one, checked: its error status. A login is decided here: a wrong password closes
    // the session of `community` and answers badValue.
    virtual std::int32_t LocalSetCheck(const std::string& oid, bool session,
                                       const std::string& community,
                                       const SnmpObjectSyntax& value) = 0;
    // Applies a checked Set.
    virtual void LocalSetApply(const std::string& oid, const std::string& community,
                               const SnmpObjectSyntax& value) = 0;
};

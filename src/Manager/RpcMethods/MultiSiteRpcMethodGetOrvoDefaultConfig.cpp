/*
 * Serves GetOrvoDefaultConfig: the reply is a struct with the manager's proposed RpcPort and Id
 * for a new instance, or plain false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodGetOrvoDefaultConfig.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodGetOrvoDefaultConfig::MultiSiteRpcMethodGetOrvoDefaultConfig(XmlRpcServer* server)
    : MultiSiteRpcMethod("GetOrvoDefaultConfig", server, {}) {}

void MultiSiteRpcMethodGetOrvoDefaultConfig::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    // Both start at 0 and the manager fills them through references; each is then widened to int
    // for the reply.
    std::uint16_t port = 0;
    std::uint16_t id = 0;
    manager->GetOrvoDefaultConfig(port, id);
    result["RpcPort"] = static_cast<int>(port);
    result["Id"] = static_cast<int>(id);
}

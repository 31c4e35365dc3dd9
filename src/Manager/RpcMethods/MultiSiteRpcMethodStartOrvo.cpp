#include "Manager/RpcMethods/MultiSiteRpcMethodStartOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStartOrvo::MultiSiteRpcMethodStartOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("StartOrvo", server) {}

void MultiSiteRpcMethodStartOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    manager->StartOrvo(static_cast<std::uint16_t>(params[0].asInt()));
    result = true;
}

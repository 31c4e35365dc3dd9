#include "Manager/RpcMethods/MultiSiteRpcMethodStopOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopOrvo::MultiSiteRpcMethodStopOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("StopOrvo", server) {}

void MultiSiteRpcMethodStopOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    manager->StopOrvo(static_cast<std::uint16_t>(params[0].asInt()));
    result = true;
}

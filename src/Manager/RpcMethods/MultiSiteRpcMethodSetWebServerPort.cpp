#include "Manager/RpcMethods/MultiSiteRpcMethodSetWebServerPort.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetWebServerPort::MultiSiteRpcMethodSetWebServerPort(XmlRpcServer* server)
    : XmlRpcServerMethod("SetWebServerPort", server) {}

void MultiSiteRpcMethodSetWebServerPort::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    manager->SetWebServerPort(static_cast<std::uint16_t>(params[0].asInt()));
    result = true;
}

#include "Manager/RpcMethods/MultiSiteRpcMethodSetRpcServerPort.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetRpcServerPort::MultiSiteRpcMethodSetRpcServerPort(XmlRpcServer* server)
    : XmlRpcServerMethod("SetRpcServerPort", server) {}

void MultiSiteRpcMethodSetRpcServerPort::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    manager->SetRpcServerPort(static_cast<std::uint16_t>(params[0].asInt()));
    result = true;
}

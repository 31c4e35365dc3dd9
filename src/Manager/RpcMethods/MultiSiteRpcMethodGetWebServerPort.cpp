#include "Manager/RpcMethods/MultiSiteRpcMethodGetWebServerPort.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodGetWebServerPort::MultiSiteRpcMethodGetWebServerPort(XmlRpcServer* server)
    : XmlRpcServerMethod("GetWebServerPort", server) {}

void MultiSiteRpcMethodGetWebServerPort::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    result = static_cast<int>(manager->GetHttpServerPort());
}

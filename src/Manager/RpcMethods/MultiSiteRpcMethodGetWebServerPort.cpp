/*
 * Serves GetWebServerPort: the reply is the manager's stored web console port setting as an int,
 * or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodGetWebServerPort.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodGetWebServerPort::MultiSiteRpcMethodGetWebServerPort(XmlRpcServer* server)
    : MultiSiteRpcMethod("GetWebServerPort", server, {}) {}

void MultiSiteRpcMethodGetWebServerPort::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    // The value is read from the setting, so a change stored by SetWebServerPort shows here before
    // any restart uses it.
    result = static_cast<int>(manager->GetHttpServerPort());
}

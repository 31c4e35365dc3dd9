/*
 * Serves GetRpcServerPort: the reply is the manager's stored XML-RPC port setting as an int, or
 * false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodGetRpcServerPort.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodGetRpcServerPort::MultiSiteRpcMethodGetRpcServerPort(XmlRpcServer* server)
    : MultiSiteRpcMethod("GetRpcServerPort", server, {}) {}

void MultiSiteRpcMethodGetRpcServerPort::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    // This is the stored setting, which can differ from the port actually listened on under an
    // override or before the next start.
    result = static_cast<int>(manager->GetXmlRpcPort());
}

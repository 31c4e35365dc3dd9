/*
 * Serves GetOrvoAutoStart: the reply is the manager's auto-start setting as a boolean, or false
 * when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodGetOrvoAutoStart.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodGetOrvoAutoStart::MultiSiteRpcMethodGetOrvoAutoStart(XmlRpcServer* server)
    : MultiSiteRpcMethod("GetOrvoAutoStart", server, {}) {}

void MultiSiteRpcMethodGetOrvoAutoStart::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    // Any nonzero setting reads as true.
    result = manager->GetAutoStart() != 0;
}

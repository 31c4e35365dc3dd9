/*
 * Serves StartAllOrvos: it asks the manager to start the instances and replies with the manager's
 * result, or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodStartAllOrvos.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStartAllOrvos::MultiSiteRpcMethodStartAllOrvos(XmlRpcServer* server)
    : MultiSiteRpcMethod("StartAllOrvos", server, {}) {}

void MultiSiteRpcMethodStartAllOrvos::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    result = manager->StartAllOrvos(-1);
}

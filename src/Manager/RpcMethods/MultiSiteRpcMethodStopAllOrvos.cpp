/*
 * Serves StopAllOrvos: it asks the manager to stop the instances and replies with the manager's
 * result, or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodStopAllOrvos.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopAllOrvos::MultiSiteRpcMethodStopAllOrvos(XmlRpcServer* server)
    : MultiSiteRpcMethod("StopAllOrvos", server, {}) {}

void MultiSiteRpcMethodStopAllOrvos::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    result = manager->StopAllOrvos(-1);
}

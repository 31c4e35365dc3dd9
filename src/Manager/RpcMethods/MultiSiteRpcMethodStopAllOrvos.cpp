#include "Manager/RpcMethods/MultiSiteRpcMethodStopAllOrvos.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopAllOrvos::MultiSiteRpcMethodStopAllOrvos(XmlRpcServer* server)
    : XmlRpcServerMethod("StopAllOrvos", server) {}

void MultiSiteRpcMethodStopAllOrvos::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    (void)params;
    manager->StopAllOrvos(-1);
    result = true;
}

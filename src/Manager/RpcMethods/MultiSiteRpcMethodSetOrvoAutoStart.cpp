#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoAutoStart.h"

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetOrvoAutoStart::MultiSiteRpcMethodSetOrvoAutoStart(XmlRpcServer* server)
    : XmlRpcServerMethod("SetOrvoAutoStart", server) {}

void MultiSiteRpcMethodSetOrvoAutoStart::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    result = manager->SetAutoStart(params[0].asBool() ? 1 : 0);
}

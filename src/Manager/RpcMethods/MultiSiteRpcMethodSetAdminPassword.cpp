#include "Manager/RpcMethods/MultiSiteRpcMethodSetAdminPassword.h"

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetAdminPassword::MultiSiteRpcMethodSetAdminPassword(XmlRpcServer* server)
    : XmlRpcServerMethod("SetAdminPassword", server) {}

void MultiSiteRpcMethodSetAdminPassword::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    result = manager->SetAdminPassword(params[0].asString().c_str());
}

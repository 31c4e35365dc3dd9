#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoConsoleVersion.h"

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetOrvoConsoleVersion::MultiSiteRpcMethodSetOrvoConsoleVersion(
    XmlRpcServer* server)
    : XmlRpcServerMethod("SetOrvoConsoleVersion", server) {}

void MultiSiteRpcMethodSetOrvoConsoleVersion::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    manager->SetOrvoConsoleVersion(params[0].asString().c_str());
    result = true;
}

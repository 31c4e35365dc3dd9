/*
 * Serves SetOrvoConsoleVersion: it passes the reported version string to the manager and replies
 * true, or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoConsoleVersion.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetOrvoConsoleVersion::MultiSiteRpcMethodSetOrvoConsoleVersion(
    XmlRpcServer* server)
    : MultiSiteRpcMethod("SetOrvoConsoleVersion", server, {{"version", XmlRpcValue::TypeString}}) {}

void MultiSiteRpcMethodSetOrvoConsoleVersion::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    manager->SetOrvoConsoleVersion(params[0].asString().c_str());
    // The setter's outcome is not checked, so the reply is true whenever a manager exists.
    result = true;
}

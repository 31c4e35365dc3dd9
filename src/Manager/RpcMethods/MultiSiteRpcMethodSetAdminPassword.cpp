/*
 * Serves SetAdminPassword: it passes the string parameter to the manager and replies with the
 * manager's result, or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodSetAdminPassword.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetAdminPassword::MultiSiteRpcMethodSetAdminPassword(XmlRpcServer* server)
    : MultiSiteRpcMethod("SetAdminPassword", server, {{"password", XmlRpcValue::TypeString}}) {}

void MultiSiteRpcMethodSetAdminPassword::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    // The reply is the manager's own result, so a failed store reaches the caller as false.
    result = manager->SetAdminPassword(params[0].asString().c_str());
}

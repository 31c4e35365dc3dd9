/*
 * Serves SetOrvoAutoStart: it stores the boolean parameter through the manager and replies with
 * the manager's result, or false when no manager exists.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoAutoStart.h"

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetOrvoAutoStart::MultiSiteRpcMethodSetOrvoAutoStart(XmlRpcServer* server)
    : MultiSiteRpcMethod("SetOrvoAutoStart", server, {{"autoStart", XmlRpcValue::TypeBoolean}}) {}

void MultiSiteRpcMethodSetOrvoAutoStart::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    // Stored as 1 or 0; GetOrvoAutoStart reads any nonzero value back as true.
    result = manager->SetAutoStart(params[0].asBool() ? 1 : 0);
}

/*
 * Serves StartOrvo: it replies with the manager's StartOrvo result for the id read by SiteIdOf.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodStartOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStartOrvo::MultiSiteRpcMethodStartOrvo(XmlRpcServer* server)
    : MultiSiteRpcMethod("StartOrvo", server, {{"id", XmlRpcValue::TypeInt}}) {}

void MultiSiteRpcMethodStartOrvo::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteIdOf(params);
    // Short-circuit order means the manager is never called for a null manager or an id of 0.
    result = manager != nullptr && id != 0 && manager->StartOrvo(id);
}

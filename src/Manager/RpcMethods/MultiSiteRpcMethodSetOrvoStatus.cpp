#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoStatus.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetOrvoStatus::MultiSiteRpcMethodSetOrvoStatus(XmlRpcServer* server)
    : MultiSiteRpcMethod("SetOrvoStatus", server,
                         {{"id", XmlRpcValue::TypeInt},
                          {"running", XmlRpcValue::TypeInt},
                          {"linkUp", XmlRpcValue::TypeInt},
                          {"processId", XmlRpcValue::TypeInt},
                          {"reason", XmlRpcValue::TypeString}},
                         1) {}

void MultiSiteRpcMethodSetOrvoStatus::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    // A console that stops on its own adds why, as a fifth parameter.
    const int count = RpcServer::ParamCount(params);
    const std::uint16_t siteId = SiteIdOf(params);
    if (siteId == 0) {
        result = false;
        return;
    }
    // A report that is not the site's (another console's stop) brings no reason either.
    if (!manager->SetOrvoStatus(siteId, params[1].asInt(), params[2].asInt(), params[3].asInt())) {
        result = false;
        return;
    }
    if (count == 5) {
        manager->SetOrvoStopReason(siteId, params[4].asString().c_str());
    }
    result = true;
}

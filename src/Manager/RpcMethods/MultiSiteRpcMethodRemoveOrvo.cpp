#include "Manager/RpcMethods/MultiSiteRpcMethodRemoveOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodRemoveOrvo::MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("RemoveOrvo", server) {}

void MultiSiteRpcMethodRemoveOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 1) {
        result = false;
        return;
    }
    manager->RemoveOrvo(static_cast<std::uint16_t>(params[0].asInt()));
    result = true;
}

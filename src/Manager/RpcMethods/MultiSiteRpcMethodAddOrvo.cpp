#include "Manager/RpcMethods/MultiSiteRpcMethodAddOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodAddOrvo::MultiSiteRpcMethodAddOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("AddOrvo", server) {}

void MultiSiteRpcMethodAddOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 3) {
        result = false;
        return;
    }
    InstanceRecord record;
    record.id = static_cast<std::uint16_t>(params[0].asInt());
    record.rpcPort = static_cast<std::uint16_t>(params[1].asInt());
    record.name = params[2].asString().c_str();
    record.groupId = 0;
    manager->AddOrvo(record);
    result = true;
}

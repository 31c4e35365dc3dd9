#include "Manager/RpcMethods/MultiSiteRpcMethodRemoveOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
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
    const int id = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "RemoveOrvo recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    result = manager->RemoveOrvo(static_cast<std::uint16_t>(id)) == 1;
}

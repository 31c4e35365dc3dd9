#include "Manager/RpcMethods/MultiSiteRpcMethodStartOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStartOrvo::MultiSiteRpcMethodStartOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("StartOrvo", server) {}

void MultiSiteRpcMethodStartOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    const int id = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "StartOrvo recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    result = manager->StartOrvo(static_cast<std::uint16_t>(id));
}

#include "Manager/RpcMethods/MultiSiteRpcMethodStopOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopOrvo::MultiSiteRpcMethodStopOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("StopOrvo", server) {}

void MultiSiteRpcMethodStopOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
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
        LogLine(LogLevel::Notice, "StopOrvo recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    result = manager->StopOrvo(static_cast<std::uint16_t>(id));
}

#include "Manager/RpcMethods/MultiSiteRpcMethodSetWebServerPort.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetWebServerPort::MultiSiteRpcMethodSetWebServerPort(XmlRpcServer* server)
    : XmlRpcServerMethod("SetWebServerPort", server) {}

void MultiSiteRpcMethodSetWebServerPort::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    if (RpcServer::ParamCount(params) != 1) {
        result = false;
        return;
    }
    const int port = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckManagerWebPort(port);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "SetWebServerPort recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    result = manager->SetWebServerPort(static_cast<std::uint16_t>(port));
}

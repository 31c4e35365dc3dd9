/*
 * Serves SetWebServerPort: it checks the requested port and, when the check passes, stores it
 * through the manager. A refusal is logged with the check's text and answered false.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodSetWebServerPort.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodSetWebServerPort::MultiSiteRpcMethodSetWebServerPort(XmlRpcServer* server)
    : MultiSiteRpcMethod("SetWebServerPort", server, {{"port", XmlRpcValue::TypeInt}}) {}

void MultiSiteRpcMethodSetWebServerPort::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    const int port = params[0].asInt();
    // The full int is checked before the 16-bit cast, so the manager only ever receives a value
    // that passed the range check.
    const SettingsCheck::Result check = SettingsCheck::CheckManagerWebPort(port);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "SetWebServerPort recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    // The manager's result is the reply, so a refusal the manager makes itself also reaches the
    // caller as false.
    result = manager->SetWebServerPort(static_cast<std::uint16_t>(port));
}

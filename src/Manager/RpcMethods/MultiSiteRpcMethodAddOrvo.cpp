/*
 * Serves the AddOrvo call. It reads the id, port and name, and rejects an id or port that the
 * settings checks refuse, logging a notice. Otherwise it hands a new record to the manager, and
 * the manager's answer becomes the reply.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodAddOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodAddOrvo::MultiSiteRpcMethodAddOrvo(XmlRpcServer* server)
    : MultiSiteRpcMethod("AddOrvo", server,
                         {{"id", XmlRpcValue::TypeInt},
                          {"port", XmlRpcValue::TypeInt},
                          {"name", XmlRpcValue::TypeString}}) {}

void MultiSiteRpcMethodAddOrvo::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    if (manager == nullptr) {
        result = false;
        return;
    }
    // Every number is checked whole before it is kept in 16 bits.
    const int id = params[0].asInt();
    const int port = params[1].asInt();
    SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    // The port is checked only after the id passes, so the logged text names the first value
    // refused.
    if (check.Ok()) check = SettingsCheck::CheckSitePort(port);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "AddOrvo recusado: %s", check.Text().c_str());
        result = false;
        return;
    }
    InstanceRecord record;
    record.id = static_cast<std::uint16_t>(id);
    record.rpcPort = static_cast<std::uint16_t>(port);
    record.name = params[2].asString().c_str();
    // The call carries no group, so every instance added this way lands in group 0.
    record.groupId = 0;
    result = manager->AddOrvo(record);
}

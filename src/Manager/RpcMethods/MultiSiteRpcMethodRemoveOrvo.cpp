#include "Manager/RpcMethods/MultiSiteRpcMethodRemoveOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "Manager/RpcServer.h"
#include "Manager/SettingsCheck.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodRemoveOrvo::MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server)
    : XmlRpcServerMethod("RemoveOrvo", server) {}

namespace {

// The site id of a call, or 0 when the call names none (logged).
std::uint16_t SiteOf(XmlRpcValue& params) {
    if (params.getType() != XmlRpcValue::TypeArray || params.size() != 1) return 0;
    const int id = params[0].asInt();
    const SettingsCheck::Result check = SettingsCheck::CheckSiteId(id);
    if (!check.Ok()) {
        LogLine(LogLevel::Notice, "RemoveOrvo recusado: %s", check.Text().c_str());
        return 0;
    }
    return static_cast<std::uint16_t>(id);
}

}  // namespace

void MultiSiteRpcMethodRemoveOrvo::execute(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteOf(params);
    result = manager != nullptr && id != 0 && manager->RemoveOrvo(id) == 1;
}

void MultiSiteRpcMethodRemoveOrvo::executeLater(XmlRpcValue& params,
                                                const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteOf(params);
    if (manager == nullptr || id == 0) {
        answer->Give(XmlRpcValue(false));
        return;
    }
    if (!manager->RunAside(
            [manager, id, answer] { answer->Give(XmlRpcValue(manager->RemoveOrvo(id) == 1)); })) {
        answer->Give(XmlRpcValue(false));
    }
}

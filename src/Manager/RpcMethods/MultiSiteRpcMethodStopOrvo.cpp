/*
 * Serves StopOrvo. Run asks the manager inline. RunLater posts the same call to the manager
 * through RunAside and replies through the shared answer object once it returns.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodStopOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodStopOrvo::MultiSiteRpcMethodStopOrvo(XmlRpcServer* server)
    : MultiSiteRpcMethod("StopOrvo", server, {{"id", XmlRpcValue::TypeInt}}) {}

void MultiSiteRpcMethodStopOrvo::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteIdOf(params);
    // Short-circuit order means the manager is never called for a null manager or an id of 0.
    result = manager != nullptr && id != 0 && manager->StopOrvo(id);
}

void MultiSiteRpcMethodStopOrvo::RunLater(XmlRpcValue& params,
                                          const std::shared_ptr<XmlRpcLaterAnswer>& answer) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteIdOf(params);
    if (manager == nullptr || id == 0) {
        answer->Give(XmlRpcValue(false));
        return;
    }
    // The lambda holds its own copy of the answer, keeping it alive until the job gives it. If
    // RunAside refuses the job, false is given here so the caller still gets a reply.
    if (!manager->RunAside(
            [manager, id, answer] { answer->Give(XmlRpcValue(manager->StopOrvo(id))); })) {
        answer->Give(XmlRpcValue(false));
    }
}

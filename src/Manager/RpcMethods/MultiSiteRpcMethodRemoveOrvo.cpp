/*
 * Serves RemoveOrvo. Run removes the instance inline. RunLater posts the removal to the manager
 * through RunAside and replies through the shared answer object. Both reply true only when the
 * manager's RemoveOrvo returns 1.
 */
#include "Manager/RpcMethods/MultiSiteRpcMethodRemoveOrvo.h"

#include <cstdint>

#include "Manager/MultiSiteManager.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcValue.h"

MultiSiteRpcMethodRemoveOrvo::MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server)
    : MultiSiteRpcMethod("RemoveOrvo", server, {{"id", XmlRpcValue::TypeInt}}) {}

void MultiSiteRpcMethodRemoveOrvo::Run(XmlRpcValue& params, XmlRpcValue& result) {
    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    const std::uint16_t id = SiteIdOf(params);
    // Short-circuit order means the manager is never called for a null manager or an id of 0.
    result = manager != nullptr && id != 0 && manager->RemoveOrvo(id) == 1;
}

void MultiSiteRpcMethodRemoveOrvo::RunLater(XmlRpcValue& params,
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
            [manager, id, answer] { answer->Give(XmlRpcValue(manager->RemoveOrvo(id) == 1)); })) {
        answer->Give(XmlRpcValue(false));
    }
}

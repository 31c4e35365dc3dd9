#pragma once
// The manager's XML-RPC method "RemoveOrvo" (int id). Removes an instance, stopping its console
// first; false when refused (the last instance, an unknown id, a console that did not stop).
// The wait for the console runs on a worker: the server answers its other callers meanwhile.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodRemoveOrvo : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server);
    bool answersLater() const override { return true; }

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
    void RunLater(XmlRpcValue& params, const std::shared_ptr<XmlRpcLaterAnswer>& answer) override;
};

#pragma once
// The manager's XML-RPC method "StopOrvo" (int id). Asks an instance's console to stop: true
// when the console was reached, false for an id that no instance has or when no console
// answered on the instance's port.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopOrvo : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodStopOrvo(XmlRpcServer* server);
    // The call to the console runs on a worker: the server answers its other callers meanwhile.
    bool answersLater() const override { return true; }

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
    void RunLater(XmlRpcValue& params, const std::shared_ptr<XmlRpcLaterAnswer>& answer) override;
};

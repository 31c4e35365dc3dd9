#pragma once
// The manager's XML-RPC method "StartOrvo" (int id). Starts an instance's console (asynchronously);
// false for an id that no instance has.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStartOrvo : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodStartOrvo(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

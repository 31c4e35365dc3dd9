#pragma once
// The manager's XML-RPC method "RemoveOrvo" (int id). Removes an instance; the refusal to remove
// the last one is not reported.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodRemoveOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "StartOrvo" (int id). Starts an instance's console (asynchronously);
// false for an id that no instance has.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStartOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodStartOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

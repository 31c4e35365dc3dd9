#pragma once
// The manager's XML-RPC method "AddOrvo" (int id, int port, string name). Adds an instance in group
// 0; an id of 0 or an unusable name adds nothing.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodAddOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodAddOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "AddOrvo" (int id, int port, string name). Adds an instance in group
// 0; false, and nothing added, for a value out of range, an id or port already used, an unusable
// name, or a file that could not be written.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodAddOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodAddOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

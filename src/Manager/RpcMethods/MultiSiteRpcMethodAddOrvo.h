#pragma once
// The manager's XML-RPC method "AddOrvo" (int id, int port, string name). Adds an instance in group
// 0; false, and nothing added, for a value out of range, an id or port already used, an unusable
// name, or a file that could not be written.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodAddOrvo : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodAddOrvo(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

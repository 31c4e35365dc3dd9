#pragma once
// The manager's XML-RPC method "SetOrvoConsoleVersion" (string version). Stores the version a
// console reports.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoConsoleVersion : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoConsoleVersion(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

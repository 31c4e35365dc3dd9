#pragma once
// The manager's XML-RPC method "StopServer" (none). Asks the whole manager to stop; the server
// thread passes the request on.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopServer : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodStopServer(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

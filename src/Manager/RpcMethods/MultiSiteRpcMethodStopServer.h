#pragma once
// The manager's XML-RPC method "StopServer" (none). Asks the whole manager to stop; the server
// thread passes the request on.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopServer : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodStopServer(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

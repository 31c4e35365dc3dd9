#pragma once
// The manager's XML-RPC method "SetRpcServerPort" (int port). Stores the XML-RPC port setting (used
// from the next start); false, and nothing stored, for a port out of range or already in use by
// the web console or a site.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetRpcServerPort : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetRpcServerPort(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "SetWebServerPort" (int port). Stores the web console's port setting
// (used from the next start; 0: no web console); false, and nothing stored, for a port out of
// range or already in use by the XML-RPC server or a site.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetWebServerPort : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetWebServerPort(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

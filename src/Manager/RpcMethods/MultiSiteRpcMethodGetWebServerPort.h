#pragma once
// The manager's XML-RPC method "GetWebServerPort" (none). The web console's port setting.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetWebServerPort : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodGetWebServerPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

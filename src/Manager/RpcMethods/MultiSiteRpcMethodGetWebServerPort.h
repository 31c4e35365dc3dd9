#pragma once
// The manager's XML-RPC method "GetWebServerPort" (none). The web console's port setting.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetWebServerPort : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodGetWebServerPort(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

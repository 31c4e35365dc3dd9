#pragma once
// The manager's XML-RPC method "GetRpcServerPort" (none). The manager's XML-RPC port setting.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetRpcServerPort : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodGetRpcServerPort(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "GetOrvoDefaultConfig" (none). The proposed id and console port of a
// new instance.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetOrvoDefaultConfig : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodGetOrvoDefaultConfig(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "GetOrvoAutoStart" (none). The automatic start setting.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetOrvoAutoStart : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodGetOrvoAutoStart(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "StartAllOrvos" (none). Starts every instance's console.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStartAllOrvos : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodStartAllOrvos(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

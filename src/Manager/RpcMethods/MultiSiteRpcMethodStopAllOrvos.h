#pragma once
// The manager's XML-RPC method "StopAllOrvos" (none). Asks every instance's console to stop.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopAllOrvos : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodStopAllOrvos(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

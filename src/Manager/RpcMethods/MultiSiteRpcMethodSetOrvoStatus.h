#pragma once
// The manager's XML-RPC method "SetOrvoStatus" (int id, int running, int link up, int process id).
// Records the state a console reports.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoStatus : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoStatus(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

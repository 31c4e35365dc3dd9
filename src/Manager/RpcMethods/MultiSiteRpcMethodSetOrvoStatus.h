#pragma once
// The manager's XML-RPC method "SetOrvoStatus" (int id, int running, int link up, int process id).
// Records the state a console reports.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoStatus : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoStatus(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

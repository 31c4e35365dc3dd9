#pragma once
// The manager's XML-RPC method "StopAllOrvos" (none). Asks every instance's console to stop.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopAllOrvos : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodStopAllOrvos(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "StartAllOrvos" (none). Starts every instance's console.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStartAllOrvos : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodStartAllOrvos(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "SetWebServerPort" (int port). Stores the web console's port setting
// (used from the next start).

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetWebServerPort : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetWebServerPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

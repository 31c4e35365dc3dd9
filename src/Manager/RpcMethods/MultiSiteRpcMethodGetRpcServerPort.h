#pragma once
// The manager's XML-RPC method "GetRpcServerPort" (none). The manager's XML-RPC port setting.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetRpcServerPort : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodGetRpcServerPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

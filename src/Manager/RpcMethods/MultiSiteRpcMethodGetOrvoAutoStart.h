#pragma once
// The manager's XML-RPC method "GetOrvoAutoStart" (none). The automatic start setting.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetOrvoAutoStart : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodGetOrvoAutoStart(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

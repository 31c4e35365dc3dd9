#pragma once
// The manager's XML-RPC method "GetOrvoDefaultConfig" (none). The proposed id and console port of a
// new instance.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodGetOrvoDefaultConfig : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodGetOrvoDefaultConfig(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

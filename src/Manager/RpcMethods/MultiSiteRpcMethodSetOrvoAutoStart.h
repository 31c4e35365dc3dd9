#pragma once
// The manager's XML-RPC method "SetOrvoAutoStart" (bool). Stores the automatic start setting.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoAutoStart : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoAutoStart(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

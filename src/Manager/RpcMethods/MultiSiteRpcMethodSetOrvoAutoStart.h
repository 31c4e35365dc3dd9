#pragma once
// The manager's XML-RPC method "SetOrvoAutoStart" (bool). Stores the automatic start setting;
// false, and the setting unchanged, when the file could not be written.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoAutoStart : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoAutoStart(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The console's XML-RPC method "GetRpcServerPort" (none): the console's XML-RPC port (int).

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodGetRpcServerPort final : public XmlRpcServerMethod {
public:
    explicit RpcMethodGetRpcServerPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

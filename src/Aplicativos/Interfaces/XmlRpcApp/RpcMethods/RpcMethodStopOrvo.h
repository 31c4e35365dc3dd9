#pragma once
// The console's XML-RPC method "StopOrvo" (none): answers true, then the console shuts down (the
// request goes through the console control application's own router, after the answer is built).

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodStopOrvo final : public XmlRpcServerMethod {
public:
    explicit RpcMethodStopOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

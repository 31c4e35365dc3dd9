#pragma once
// The console's XML-RPC method "GetOrvoStatus" (none): [int state, int process id], the state 2
// while a bridge server runs (the exchange link is up), else 1; while a server is not listening
// (its port taken, tried again meanwhile) a third element follows, the array of their names,
// each "<server> porta <port>". It needs no other application.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodGetOrvoStatus final : public XmlRpcServerMethod {
public:
    explicit RpcMethodGetOrvoStatus(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The console's XML-RPC method "SetEthernetConectionPassword": block 0x4001 of the TCP bridge
// server (10202).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPasswordSetter.h"

class XmlRpcServer;

class RpcMethodSetEthernetConectionPassword final : public RpcMethodPasswordSetter {
public:
    explicit RpcMethodSetEthernetConectionPassword(XmlRpcServer* server);
};

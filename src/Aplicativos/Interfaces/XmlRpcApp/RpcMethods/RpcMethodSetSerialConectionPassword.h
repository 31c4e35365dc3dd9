#pragma once
// The console's XML-RPC method "SetSerialConectionPassword": block 0x4001 of the serial bridge
// server (10200).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPasswordSetter.h"

class XmlRpcServer;

class RpcMethodSetSerialConectionPassword final : public RpcMethodPasswordSetter {
public:
    explicit RpcMethodSetSerialConectionPassword(XmlRpcServer* server);
};

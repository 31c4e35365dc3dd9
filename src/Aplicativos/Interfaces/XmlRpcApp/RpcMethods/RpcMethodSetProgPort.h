#pragma once
// The console's XML-RPC method "SetProgPort": block 0x4000 of the programmer server (10100).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetProgPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetProgPort(XmlRpcServer* server);
};

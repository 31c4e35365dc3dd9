#pragma once
// The console's XML-RPC method "SetBilPort": block 0x4000 of the billing server (10116).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetBilPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetBilPort(XmlRpcServer* server);
};

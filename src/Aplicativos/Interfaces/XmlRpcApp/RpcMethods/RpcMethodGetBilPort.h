#pragma once
// The console's XML-RPC method "GetBilPort": block 0x4000 of the billing server (10116).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetBilPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetBilPort(XmlRpcServer* server);
};

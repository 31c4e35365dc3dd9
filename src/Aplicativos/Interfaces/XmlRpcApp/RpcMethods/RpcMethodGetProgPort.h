#pragma once
// The console's XML-RPC method "GetProgPort": block 0x4000 of the programmer server (10100).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetProgPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetProgPort(XmlRpcServer* server);
};

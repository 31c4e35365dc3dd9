#pragma once
// The console's XML-RPC method "GetManagerPort": block 0x4000 of the manager tool server (10113).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetManagerPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetManagerPort(XmlRpcServer* server);
};

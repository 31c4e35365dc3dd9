#pragma once
// The console's XML-RPC method "GetMonitorE1Port": block 0x4000 of the E1 monitor server (10106).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetMonitorE1Port final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetMonitorE1Port(XmlRpcServer* server);
};

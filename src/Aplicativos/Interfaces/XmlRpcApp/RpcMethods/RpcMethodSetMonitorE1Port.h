#pragma once
// The console's XML-RPC method "SetMonitorE1Port": block 0x4000 of the E1 monitor server (10106).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetMonitorE1Port final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetMonitorE1Port(XmlRpcServer* server);
};

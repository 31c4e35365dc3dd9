#pragma once
// The console's XML-RPC method "SetManagerPort": block 0x4000 of the manager tool server (10113).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetManagerPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetManagerPort(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "SetCstaPort": block 0x4000 of the CSTA server (10102).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetCstaPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetCstaPort(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "GetCstaPort": block 0x4000 of the CSTA server (10102).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetCstaPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetCstaPort(XmlRpcServer* server);
};

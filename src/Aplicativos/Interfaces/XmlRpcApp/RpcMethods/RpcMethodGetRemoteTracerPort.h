#pragma once
// The console's XML-RPC method "GetRemoteTracerPort": block 0x4000 of the remote tracer server
// (10114).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetRemoteTracerPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetRemoteTracerPort(XmlRpcServer* server);
};

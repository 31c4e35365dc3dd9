#pragma once
// The console's XML-RPC method "SetRemoteTracerPort": block 0x4000 of the remote tracer server
// (10114).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetRemoteTracerPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetRemoteTracerPort(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "GetSerialConectionConfig": the serial bridge server (10200): struct
// {ComPort, ServerEnabled, Speed, Trace, TraceHdlc}.

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodConfigGetter.h"

class XmlRpcServer;

class RpcMethodGetSerialConectionConfig final : public RpcMethodConfigGetter {
public:
    explicit RpcMethodGetSerialConectionConfig(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "GetEthernetConectionConfig": the TCP bridge server (10202): struct
// {Ip, Porta, ServerEnabled, Trace, TraceHdlc}.

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodConfigGetter.h"

class XmlRpcServer;

class RpcMethodGetEthernetConectionConfig final : public RpcMethodConfigGetter {
public:
    explicit RpcMethodGetEthernetConectionConfig(XmlRpcServer* server);
};

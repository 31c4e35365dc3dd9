#pragma once
// The console's XML-RPC method "SetEthernetConectionTraceHdlc": block 0x4004 of the TCP bridge
// server (10202).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetEthernetConectionTraceHdlc final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetEthernetConectionTraceHdlc(XmlRpcServer* server);
};

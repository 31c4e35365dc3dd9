#pragma once
// The console's XML-RPC method "SetSerialConectionTraceHdlc": block 0x4004 of the serial bridge
// server (10200).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetSerialConectionTraceHdlc final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetSerialConectionTraceHdlc(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "SetSerialConectionTrace": block 0x4000 of the serial bridge server
// (10200).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetSerialConectionTrace final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetSerialConectionTrace(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "SetSerialConectionServerEnabled": block 0x4005 of the serial bridge
// server (10200).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetSerialConectionServerEnabled final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetSerialConectionServerEnabled(XmlRpcServer* server);
};

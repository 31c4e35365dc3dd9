#pragma once
// The console's XML-RPC method "SetEthernetConectionServerEnabled": block 0x4005 of the TCP bridge
// server (10202).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetEthernetConectionServerEnabled final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetEthernetConectionServerEnabled(XmlRpcServer* server);
};

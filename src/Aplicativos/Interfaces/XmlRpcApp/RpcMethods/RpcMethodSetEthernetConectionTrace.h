#pragma once
// The console's XML-RPC method "SetEthernetConectionTrace": block 0x4000 of the TCP bridge server
// (10202).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

class XmlRpcServer;

class RpcMethodSetEthernetConectionTrace final : public RpcMethodSwitchSetter {
public:
    explicit RpcMethodSetEthernetConectionTrace(XmlRpcServer* server);
};

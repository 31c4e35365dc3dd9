#pragma once
// The console's XML-RPC method "SetSystemTesterPort": block 0x4000 of the system tester server
// (10119).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

class XmlRpcServer;

class RpcMethodSetSystemTesterPort final : public RpcMethodPortSetter {
public:
    explicit RpcMethodSetSystemTesterPort(XmlRpcServer* server);
};

#pragma once
// The console's XML-RPC method "GetSystemTesterPort": block 0x4000 of the system tester server
// (10119).

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

class XmlRpcServer;

class RpcMethodGetSystemTesterPort final : public RpcMethodPortGetter {
public:
    explicit RpcMethodGetSystemTesterPort(XmlRpcServer* server);
};

#pragma once
// A method that answers the TCP port of a tool server (int). It fails as a fault when the
// server does not exist in this console or does not answer in time.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodPortGetter : public XmlRpcServerMethod {
public:
    using Operation = int (XmlRpcApp::*)(std::uint16_t&);

    RpcMethodPortGetter(const char* name, XmlRpcServer* server, Operation operation);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;

private:
    Operation operation_;
};

#pragma once
// A method that sets the TCP port of a tool server: exactly one int parameter, 1..65535;
// true when the server took it, false when refused, a fault when it did not answer in time.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodPortSetter : public XmlRpcServerMethod {
public:
    using Operation = int (XmlRpcApp::*)(int);

    RpcMethodPortSetter(const char* name, XmlRpcServer* server, Operation operation);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;

private:
    Operation operation_;
};

#pragma once
// A method that sets a switch of a bridge server (int 0..65535; 0 when not sent): true when the
// server took it, false when refused, a fault when it did not answer in time.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodSwitchSetter : public XmlRpcServerMethod {
public:
    using Operation = int (XmlRpcApp::*)(int);

    RpcMethodSwitchSetter(const char* name, XmlRpcServer* server, Operation operation);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;

private:
    Operation operation_;
};

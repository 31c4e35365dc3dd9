#pragma once
// A method that sets the login password of a bridge server (string, at most 15 characters;
// empty when not sent): true when the server took it, false when refused, a fault when it did
// not answer in time. No getter ever shows the password.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodPasswordSetter : public XmlRpcServerMethod {
public:
    using Operation = int (XmlRpcApp::*)(const std::string&);

    RpcMethodPasswordSetter(const char* name, XmlRpcServer* server, Operation operation);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;

private:
    Operation operation_;
};

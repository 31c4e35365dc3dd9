#pragma once
// A method that answers the link settings of a bridge server as a struct (members in name
// order); false when the server does not exist here, a fault when it did not answer in time. A
// block the server could not give reads as 0 or an empty text.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodConfigGetter : public XmlRpcServerMethod {
public:
    using Operation = int (XmlRpcApp::*)(XmlRpcValue&);

    RpcMethodConfigGetter(const char* name, XmlRpcServer* server, Operation operation);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;

private:
    Operation operation_;
};

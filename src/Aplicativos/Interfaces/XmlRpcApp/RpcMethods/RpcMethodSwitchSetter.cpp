/*
 * Turns a switch-setting operation of the console application into an XML-RPC method whose answer
 * is a boolean or a fault.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSwitchSetter.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodSwitchSetter::RpcMethodSwitchSetter(const char* name, XmlRpcServer* server,
                                             Operation operation)
    : XmlRpcServerMethod(name, server), operation_(operation) {}

void RpcMethodSwitchSetter::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    // The operation gets the first parameter, which is 0 when absent. kNoAnswer throws before
    // result is set, so only 1 answers true and any other value answers false.
    const int done = (app->*operation_)(RpcParams::Int(params, 0));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    result = done == 1;
}

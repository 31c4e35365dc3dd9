/*
 * Sends one int parameter to the XmlRpcApp member chosen at construction and answers true only
 * when that member returns 1.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortSetter.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodPortSetter::RpcMethodPortSetter(const char* name, XmlRpcServer* server,
                                         Operation operation)
    : XmlRpcServerMethod(name, server), operation_(operation) {}

void RpcMethodPortSetter::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    // A call with no parameter or with two or more is answered false before the app is reached.
    if (app == nullptr || RpcParams::Count(params) != 1) {
        result = false;
        return;
    }
    const int done = (app->*operation_)(RpcParams::Int(params, 0));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    result = done == 1;
}

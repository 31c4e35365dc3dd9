/*
 * Passes the first parameter, read as text, to the XmlRpcApp member chosen at construction. It
 * answers true when that member returns 1, and false when there is no app instance.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPasswordSetter.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodPasswordSetter::RpcMethodPasswordSetter(const char* name, XmlRpcServer* server,
                                                 Operation operation)
    : XmlRpcServerMethod(name, server), operation_(operation) {}

void RpcMethodPasswordSetter::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    const int done = (app->*operation_)(RpcParams::Text(params, 0));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    // Only code 1 gives true; every other code that reaches this line gives false.
    result = done == 1;
}

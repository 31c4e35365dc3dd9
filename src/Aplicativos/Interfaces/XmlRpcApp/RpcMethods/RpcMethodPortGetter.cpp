/*
 * Reads a 16-bit port through the XmlRpcApp member chosen at construction and answers it as an
 * int. A missing app, a timeout and a 0 code each go to their own RpcParams reporter.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodPortGetter.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodPortGetter::RpcMethodPortGetter(const char* name, XmlRpcServer* server,
                                         Operation operation)
    : XmlRpcServerMethod(name, server), operation_(operation) {}

void RpcMethodPortGetter::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) RpcParams::NoControl(name());
    std::uint16_t port = 0;
    const int done = (app->*operation_)(port);
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    if (done == 0) RpcParams::NoApplication(name());
    // The port is widened to int for XML-RPC, so for example 65535 stays 65535 rather than
    // wrapping.
    result = static_cast<int>(port);
}

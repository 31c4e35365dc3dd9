/*
 * Runs the XmlRpcApp member chosen at construction to fill a settings struct, then answers that
 * struct, or false when there is no app instance or the operation returns 0.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodConfigGetter.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodConfigGetter::RpcMethodConfigGetter(const char* name, XmlRpcServer* server,
                                             Operation operation)
    : XmlRpcServerMethod(name, server), operation_(operation) {}

void RpcMethodConfigGetter::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    XmlRpcValue config;
    const int done = (app->*operation_)(config);
    // A timed-out operation goes to RpcParams::NoAnswer; only 0 gives false, and any other code
    // answers the filled struct.
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    if (done == 0) {
        result = false;
        return;
    }
    result = config;
}

/*
 * Answers the console's own XML-RPC port as an int. A missing app instance is passed to
 * RpcParams::NoControl.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetRpcServerPort.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodGetRpcServerPort::RpcMethodGetRpcServerPort(XmlRpcServer* server)
    : XmlRpcServerMethod("GetRpcServerPort", server) {}

void RpcMethodGetRpcServerPort::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) RpcParams::NoControl(name());
    // The port is cast to int because XML-RPC integers are signed 32-bit values.
    result = static_cast<int>(app->GetRpcServerPort());
}

/*
 * Forwards a port name and a speed to XmlRpcApp::SetSerialConectionPort and answers whether it
 * returned 1, or false when there is no app instance.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionPort.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodSetSerialConectionPort::RpcMethodSetSerialConectionPort(XmlRpcServer* server)
    : XmlRpcServerMethod("SetSerialConectionPort", server) {}

void RpcMethodSetSerialConectionPort::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    // The parameter count is not checked here; parameter 0 is read as text and parameter 1 as int,
    // whatever the caller sent.
    const int done =
        app->SetSerialConectionPort(RpcParams::Text(params, 0), RpcParams::Int(params, 1));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    result = done == 1;
}

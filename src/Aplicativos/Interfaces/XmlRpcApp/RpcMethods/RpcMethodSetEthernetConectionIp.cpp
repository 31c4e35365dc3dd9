#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionIp.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodSetEthernetConectionIp::RpcMethodSetEthernetConectionIp(XmlRpcServer* server)
    : XmlRpcServerMethod("SetEthernetConectionIp", server) {}

void RpcMethodSetEthernetConectionIp::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    const int done =
        app->SetEthernetConectionIp(RpcParams::Text(params, 0), RpcParams::Int(params, 1));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    result = done == 1;
}

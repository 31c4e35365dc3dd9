/*
 * Forwards an address and a port to XmlRpcApp::SetEthernetConectionIp and answers whether it
 * returned 1. With no app instance, or with fewer than two parameters, it answers false; in the
 * second case it first traces how many parameters arrived.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionIp.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcParams.h"
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// The address and the port.
constexpr int kParams = 2;

}  // namespace

RpcMethodSetEthernetConectionIp::RpcMethodSetEthernetConectionIp(XmlRpcServer* server)
    : XmlRpcServerMethod("SetEthernetConectionIp", server) {}

void RpcMethodSetEthernetConectionIp::execute(XmlRpcValue& params, XmlRpcValue& result) {
    XmlRpcApp* app = XmlRpcApp::Instance();
    if (app == nullptr) {
        result = false;
        return;
    }
    // A missing port is said as such, not as a port 0 that nobody gave.
    if (RpcParams::Count(params) < kParams) {
        // With one parameter the trace reads 1 against kParams 2. Parameters beyond the second
        // pass this check and are not read.
        TracerPrintf(
            "XmlRpcApp: SetEthernetConectionIp recusado: %d parâmetro(s), o método recebe "
            "%d (o endereço e a porta)",
            RpcParams::Count(params), kParams);
        result = false;
        return;
    }
    // Parameter 0 is read as text and parameter 1 as int.
    const int done =
        app->SetEthernetConectionIp(RpcParams::Text(params, 0), RpcParams::Int(params, 1));
    if (done == XmlRpcApp::kNoAnswer) RpcParams::NoAnswer(name());
    result = done == 1;
}

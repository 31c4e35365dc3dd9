/*
 * Builds the status array without needing an app instance. Element 0 is the instance state, taken
 * from whether the link is up; element 1 is this process id; element 2 holds the names ListenRetry
 * reports as not listening.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetOrvoStatus.h"

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "Drivers/Io/Eth/ListenRetry.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Process.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodGetOrvoStatus::RpcMethodGetOrvoStatus(XmlRpcServer* server)
    : XmlRpcServerMethod("GetOrvoStatus", server) {}

void RpcMethodGetOrvoStatus::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    DebugPrintf("RpcMethodGetOrvoStatus\n");
    // ON when XmlRpcApp::IsLinkUp is true, HALF otherwise.
    result[0] = XmlRpcApp::IsLinkUp() ? InstanceState::INSTANCE_STATE_ON
                                      : InstanceState::INSTANCE_STATE_HALF;
    result[1] = platform::Process::CurrentId();
    // The servers whose port is not open (taken by another program; tried again meanwhile).
    XmlRpcValue::ValueArray notListening;
    for (const std::string& server : ListenRetry::NotListening())
        notListening.emplace_back(server);
    // Element 2 is set only when some server is not listening, so the usual answer has two
    // elements.
    if (!notListening.empty()) result[2] = XmlRpcValue(notListening);
}

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetOrvoStatus.h"

#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Process.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcValue.h"

RpcMethodGetOrvoStatus::RpcMethodGetOrvoStatus(XmlRpcServer* server)
    : XmlRpcServerMethod("GetOrvoStatus", server) {}

void RpcMethodGetOrvoStatus::execute(XmlRpcValue& /*params*/, XmlRpcValue& result) {
    DebugPrintf("RpcMethodGetOrvoStatus\n");
    result[0] = XmlRpcApp::IsLinkUp() ? InstanceState::INSTANCE_STATE_ON
                                      : InstanceState::INSTANCE_STATE_HALF;
    result[1] = platform::Process::CurrentId();
}

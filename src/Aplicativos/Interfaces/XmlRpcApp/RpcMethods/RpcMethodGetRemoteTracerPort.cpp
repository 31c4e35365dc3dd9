/*
 * Binds "GetRemoteTracerPort" to XmlRpcApp::GetRemoteTracerPort through the shared port-getter
 * logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetRemoteTracerPort.h"

RpcMethodGetRemoteTracerPort::RpcMethodGetRemoteTracerPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetRemoteTracerPort", server, &XmlRpcApp::GetRemoteTracerPort) {}

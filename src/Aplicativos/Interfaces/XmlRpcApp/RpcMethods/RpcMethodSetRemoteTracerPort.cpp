/*
 * Binds "SetRemoteTracerPort" to XmlRpcApp::SetRemoteTracerPort through the shared port-setter
 * logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetRemoteTracerPort.h"

RpcMethodSetRemoteTracerPort::RpcMethodSetRemoteTracerPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetRemoteTracerPort", server, &XmlRpcApp::SetRemoteTracerPort) {}

/*
 * Binds "SetProgPort" to XmlRpcApp::SetProgPort through the shared port-setter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetProgPort.h"

RpcMethodSetProgPort::RpcMethodSetProgPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetProgPort", server, &XmlRpcApp::SetProgPort) {}

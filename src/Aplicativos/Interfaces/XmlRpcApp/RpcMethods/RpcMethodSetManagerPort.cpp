/*
 * Binds "SetManagerPort" to XmlRpcApp::SetManagerPort through the shared port-setter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetManagerPort.h"

RpcMethodSetManagerPort::RpcMethodSetManagerPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetManagerPort", server, &XmlRpcApp::SetManagerPort) {}

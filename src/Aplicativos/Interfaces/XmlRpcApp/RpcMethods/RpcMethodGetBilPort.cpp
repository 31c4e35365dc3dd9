/*
 * Binds "GetBilPort" to XmlRpcApp::GetBilPort through the shared port-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetBilPort.h"

RpcMethodGetBilPort::RpcMethodGetBilPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetBilPort", server, &XmlRpcApp::GetBilPort) {}

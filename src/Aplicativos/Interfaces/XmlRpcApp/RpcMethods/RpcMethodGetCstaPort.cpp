/*
 * Binds "GetCstaPort" to XmlRpcApp::GetCstaPort through the shared port-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetCstaPort.h"

RpcMethodGetCstaPort::RpcMethodGetCstaPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetCstaPort", server, &XmlRpcApp::GetCstaPort) {}

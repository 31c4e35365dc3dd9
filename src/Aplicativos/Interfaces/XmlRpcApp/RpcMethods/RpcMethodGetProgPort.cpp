/*
 * Binds "GetProgPort" to XmlRpcApp::GetProgPort through the shared port-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetProgPort.h"

RpcMethodGetProgPort::RpcMethodGetProgPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetProgPort", server, &XmlRpcApp::GetProgPort) {}

/*
 * Binds "GetManagerPort" to XmlRpcApp::GetManagerPort through the shared port-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetManagerPort.h"

RpcMethodGetManagerPort::RpcMethodGetManagerPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetManagerPort", server, &XmlRpcApp::GetManagerPort) {}

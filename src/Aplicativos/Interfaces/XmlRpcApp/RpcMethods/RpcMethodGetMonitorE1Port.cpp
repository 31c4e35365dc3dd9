/*
 * Binds "GetMonitorE1Port" to XmlRpcApp::GetMonitorE1Port through the shared port-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetMonitorE1Port.h"

RpcMethodGetMonitorE1Port::RpcMethodGetMonitorE1Port(XmlRpcServer* server)
    : RpcMethodPortGetter("GetMonitorE1Port", server, &XmlRpcApp::GetMonitorE1Port) {}

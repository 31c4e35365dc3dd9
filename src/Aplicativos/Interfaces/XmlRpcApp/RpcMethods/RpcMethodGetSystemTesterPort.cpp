/*
 * Binds "GetSystemTesterPort" to XmlRpcApp::GetSystemTesterPort through the shared port-getter
 * logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetSystemTesterPort.h"

RpcMethodGetSystemTesterPort::RpcMethodGetSystemTesterPort(XmlRpcServer* server)
    : RpcMethodPortGetter("GetSystemTesterPort", server, &XmlRpcApp::GetSystemTesterPort) {}

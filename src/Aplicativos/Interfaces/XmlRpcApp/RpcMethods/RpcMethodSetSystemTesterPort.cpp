/*
 * Binds "SetSystemTesterPort" to XmlRpcApp::SetSystemTesterPort through the shared port-setter
 * logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSystemTesterPort.h"

RpcMethodSetSystemTesterPort::RpcMethodSetSystemTesterPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetSystemTesterPort", server, &XmlRpcApp::SetSystemTesterPort) {}

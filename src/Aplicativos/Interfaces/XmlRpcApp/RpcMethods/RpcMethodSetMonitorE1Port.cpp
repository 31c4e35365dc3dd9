/*
 * Binds "SetMonitorE1Port" to XmlRpcApp::SetMonitorE1Port through the shared port-setter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetMonitorE1Port.h"

RpcMethodSetMonitorE1Port::RpcMethodSetMonitorE1Port(XmlRpcServer* server)
    : RpcMethodPortSetter("SetMonitorE1Port", server, &XmlRpcApp::SetMonitorE1Port) {}

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetBilPort.h"

RpcMethodSetBilPort::RpcMethodSetBilPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetBilPort", server, &XmlRpcApp::SetBilPort) {}

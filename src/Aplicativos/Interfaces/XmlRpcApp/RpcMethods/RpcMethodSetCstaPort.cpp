#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetCstaPort.h"

RpcMethodSetCstaPort::RpcMethodSetCstaPort(XmlRpcServer* server)
    : RpcMethodPortSetter("SetCstaPort", server, &XmlRpcApp::SetCstaPort) {}

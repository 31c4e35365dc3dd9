/*
 * Binds "SetEthernetConectionPassword" to XmlRpcApp::SetEthernetConectionPassword through the
 * shared password-setter logic, which reads one text parameter.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionPassword.h"

RpcMethodSetEthernetConectionPassword::RpcMethodSetEthernetConectionPassword(XmlRpcServer* server)
    : RpcMethodPasswordSetter("SetEthernetConectionPassword", server,
                              &XmlRpcApp::SetEthernetConectionPassword) {}

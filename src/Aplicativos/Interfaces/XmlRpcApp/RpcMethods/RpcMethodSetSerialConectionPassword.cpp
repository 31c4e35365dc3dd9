/*
 * Binds "SetSerialConectionPassword" to XmlRpcApp::SetSerialConectionPassword through the shared
 * password-setter logic, which reads one text parameter.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionPassword.h"

RpcMethodSetSerialConectionPassword::RpcMethodSetSerialConectionPassword(XmlRpcServer* server)
    : RpcMethodPasswordSetter("SetSerialConectionPassword", server,
                              &XmlRpcApp::SetSerialConectionPassword) {}

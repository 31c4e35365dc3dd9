/*
 * Binds "SetSerialConectionServerEnabled" to XmlRpcApp::SetSerialConectionServerEnabled by way of
 * the RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionServerEnabled.h"

RpcMethodSetSerialConectionServerEnabled::RpcMethodSetSerialConectionServerEnabled(
    XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetSerialConectionServerEnabled", server,
                            &XmlRpcApp::SetSerialConectionServerEnabled) {}

/*
 * Binds "SetSerialConectionTrace" to XmlRpcApp::SetSerialConectionTrace by way of the
 * RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionTrace.h"

RpcMethodSetSerialConectionTrace::RpcMethodSetSerialConectionTrace(XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetSerialConectionTrace", server,
                            &XmlRpcApp::SetSerialConectionTrace) {}

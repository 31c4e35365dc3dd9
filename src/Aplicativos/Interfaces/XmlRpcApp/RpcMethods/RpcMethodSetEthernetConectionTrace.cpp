/*
 * Binds "SetEthernetConectionTrace" to XmlRpcApp::SetEthernetConectionTrace by way of the
 * RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionTrace.h"

RpcMethodSetEthernetConectionTrace::RpcMethodSetEthernetConectionTrace(XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetEthernetConectionTrace", server,
                            &XmlRpcApp::SetEthernetConectionTrace) {}

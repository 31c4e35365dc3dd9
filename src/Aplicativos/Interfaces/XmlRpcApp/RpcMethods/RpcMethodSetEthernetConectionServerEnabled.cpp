/*
 * Binds "SetEthernetConectionServerEnabled" to XmlRpcApp::SetEthernetConectionServerEnabled by way
 * of the RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionServerEnabled.h"

RpcMethodSetEthernetConectionServerEnabled::RpcMethodSetEthernetConectionServerEnabled(
    XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetEthernetConectionServerEnabled", server,
                            &XmlRpcApp::SetEthernetConectionServerEnabled) {}

/*
 * Binds "GetEthernetConectionConfig" to XmlRpcApp::GetEthernetConectionConfig through the shared
 * settings-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetEthernetConectionConfig.h"

RpcMethodGetEthernetConectionConfig::RpcMethodGetEthernetConectionConfig(XmlRpcServer* server)
    : RpcMethodConfigGetter("GetEthernetConectionConfig", server,
                            &XmlRpcApp::GetEthernetConectionConfig) {}

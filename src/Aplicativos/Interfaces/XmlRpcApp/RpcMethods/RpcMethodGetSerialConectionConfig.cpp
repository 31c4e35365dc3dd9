/*
 * Binds "GetSerialConectionConfig" to XmlRpcApp::GetSerialConectionConfig through the shared
 * settings-getter logic.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetSerialConectionConfig.h"

RpcMethodGetSerialConectionConfig::RpcMethodGetSerialConectionConfig(XmlRpcServer* server)
    : RpcMethodConfigGetter("GetSerialConectionConfig", server,
                            &XmlRpcApp::GetSerialConectionConfig) {}

/*
 * Binds "SetEthernetConectionTraceHdlc" to XmlRpcApp::SetEthernetConectionTraceHdlc by way of the
 * RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionTraceHdlc.h"

RpcMethodSetEthernetConectionTraceHdlc::RpcMethodSetEthernetConectionTraceHdlc(XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetEthernetConectionTraceHdlc", server,
                            &XmlRpcApp::SetEthernetConectionTraceHdlc) {}

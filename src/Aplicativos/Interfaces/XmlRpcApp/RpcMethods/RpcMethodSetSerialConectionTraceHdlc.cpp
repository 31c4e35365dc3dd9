/*
 * Binds "SetSerialConectionTraceHdlc" to XmlRpcApp::SetSerialConectionTraceHdlc by way of the
 * RpcMethodSwitchSetter base class.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionTraceHdlc.h"

RpcMethodSetSerialConectionTraceHdlc::RpcMethodSetSerialConectionTraceHdlc(XmlRpcServer* server)
    : RpcMethodSwitchSetter("SetSerialConectionTraceHdlc", server,
                            &XmlRpcApp::SetSerialConectionTraceHdlc) {}

/*
 * Fills the caller's vector with one object for each of the console's 29 XML-RPC methods, all
 * built on the same server. Each XmlRpcServerMethod built with a server adds itself to that server
 * under its name, while the vector owns the objects and so decides how long they live.
 * XmlRpcApp::CreateMethods clears the vector before calling Create, and the application's
 * destructor clears it again once the task has stopped. The push order is fixed but carries no
 * meaning for lookup, which goes by name.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodTable.h"

#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetBilPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetCstaPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetEthernetConectionConfig.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetManagerPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetMonitorE1Port.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetOrvoStatus.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetProgPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetRemoteTracerPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetRpcServerPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetSerialConectionConfig.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodGetSystemTesterPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetBilPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetCstaPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionIp.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionPassword.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionServerEnabled.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionTrace.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetEthernetConectionTraceHdlc.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetManagerPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetMonitorE1Port.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetProgPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetRemoteTracerPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionPassword.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionServerEnabled.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionTrace.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSerialConectionTraceHdlc.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodSetSystemTesterPort.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodStopOrvo.h"

// Create only appends and never clears, so a second call on a filled vector would make a second
// object for every name; the caller has to clear first.
void RpcMethodTable::Create(XmlRpcServer* server,
                            std::vector<std::unique_ptr<XmlRpcServerMethod>>& methods) {
    // The first two, GetRpcServerPort and StopOrvo, come before all the link and tool-server
    // methods.
    methods.push_back(std::make_unique<RpcMethodGetRpcServerPort>(server));
    methods.push_back(std::make_unique<RpcMethodStopOrvo>(server));
    // The two whole-link readers come before their setters, Ethernet first and then serial.
    methods.push_back(std::make_unique<RpcMethodGetEthernetConectionConfig>(server));
    methods.push_back(std::make_unique<RpcMethodGetSerialConectionConfig>(server));
    // From here the link setters alternate Ethernet then serial for each setting: address or port,
    // password, trace, HDLC trace and the server-enabled switch.
    methods.push_back(std::make_unique<RpcMethodSetEthernetConectionIp>(server));
    methods.push_back(std::make_unique<RpcMethodSetSerialConectionPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetEthernetConectionPassword>(server));
    methods.push_back(std::make_unique<RpcMethodSetSerialConectionPassword>(server));
    methods.push_back(std::make_unique<RpcMethodSetEthernetConectionTrace>(server));
    methods.push_back(std::make_unique<RpcMethodSetSerialConectionTrace>(server));
    methods.push_back(std::make_unique<RpcMethodSetEthernetConectionTraceHdlc>(server));
    methods.push_back(std::make_unique<RpcMethodSetSerialConectionTraceHdlc>(server));
    methods.push_back(std::make_unique<RpcMethodSetEthernetConectionServerEnabled>(server));
    methods.push_back(std::make_unique<RpcMethodSetSerialConectionServerEnabled>(server));
    // Then a getter followed by its setter for each tool server: Prog, Csta, Bil, MonitorE1,
    // Manager, SystemTester and RemoteTracer.
    methods.push_back(std::make_unique<RpcMethodGetProgPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetProgPort>(server));
    methods.push_back(std::make_unique<RpcMethodGetCstaPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetCstaPort>(server));
    methods.push_back(std::make_unique<RpcMethodGetBilPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetBilPort>(server));
    methods.push_back(std::make_unique<RpcMethodGetMonitorE1Port>(server));
    methods.push_back(std::make_unique<RpcMethodSetMonitorE1Port>(server));
    methods.push_back(std::make_unique<RpcMethodGetManagerPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetManagerPort>(server));
    methods.push_back(std::make_unique<RpcMethodGetSystemTesterPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetSystemTesterPort>(server));
    methods.push_back(std::make_unique<RpcMethodGetRemoteTracerPort>(server));
    methods.push_back(std::make_unique<RpcMethodSetRemoteTracerPort>(server));
    // GetOrvoStatus is the only method after the getter and setter pairs.
    methods.push_back(std::make_unique<RpcMethodGetOrvoStatus>(server));
}

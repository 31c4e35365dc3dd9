#pragma once
// The console's XML-RPC method "SetSerialConectionPort" (string port name, int speed): block
// 0x4002 of the serial bridge server (10200). The name must be a serial port of this machine
// ("COMn"), the speed above 0; true when the server took it, false when refused, a fault when it
// did not answer in time.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodSetSerialConectionPort final : public XmlRpcServerMethod {
public:
    explicit RpcMethodSetSerialConectionPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

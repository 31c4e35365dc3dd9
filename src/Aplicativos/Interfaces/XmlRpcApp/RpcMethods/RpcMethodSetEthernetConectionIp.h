#pragma once
// The console's XML-RPC method "SetEthernetConectionIp" (string address, int port): block 0x4003
// of the TCP bridge server (10202). The address is a dotted IPv4 address or a host name of at
// most 53 characters, the port 1..65535; true when the server took it (it then links to the new
// address), false when refused, a fault when it did not answer in time.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcMethodSetEthernetConectionIp final : public XmlRpcServerMethod {
public:
    explicit RpcMethodSetEthernetConectionIp(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

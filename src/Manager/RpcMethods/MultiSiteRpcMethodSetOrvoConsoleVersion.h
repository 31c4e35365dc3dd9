#pragma once
// The manager's XML-RPC method "SetOrvoConsoleVersion" (string version). Stores the version a
// console reports.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoConsoleVersion : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoConsoleVersion(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

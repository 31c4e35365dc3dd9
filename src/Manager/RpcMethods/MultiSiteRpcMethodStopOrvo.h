#pragma once
// The manager's XML-RPC method "StopOrvo" (int id). Asks an instance's console to stop
// (asynchronously); false for an id that no instance has.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodStopOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodStopOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

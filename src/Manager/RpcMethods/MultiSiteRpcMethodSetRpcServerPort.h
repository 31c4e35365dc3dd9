#pragma once
// The manager's XML-RPC method "SetRpcServerPort" (int port). Stores the XML-RPC port setting (used
// from the next start); false, and nothing stored, for a port out of range or already in use by
// the web console or a site.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetRpcServerPort : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetRpcServerPort(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

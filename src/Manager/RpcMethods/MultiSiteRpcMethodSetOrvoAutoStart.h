#pragma once
// The manager's XML-RPC method "SetOrvoAutoStart" (bool). Stores the automatic start setting;
// false, and the setting unchanged, when the file could not be written.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetOrvoAutoStart : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetOrvoAutoStart(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

#pragma once
// The manager's XML-RPC method "RemoveOrvo" (int id). Removes an instance, stopping its console
// first; false when refused (the last instance, an unknown id, a console that did not stop).

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodRemoveOrvo : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodRemoveOrvo(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

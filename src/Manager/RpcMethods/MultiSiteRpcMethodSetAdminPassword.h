#pragma once
// The manager's XML-RPC method "SetAdminPassword" (string password). Sets the administrator
// password (its digest is stored); false, and the password unchanged, when the file could not be
// written.

#include "XmlRpc/XmlRpcServerMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetAdminPassword : public XmlRpcServerMethod {
public:
    explicit MultiSiteRpcMethodSetAdminPassword(XmlRpcServer* server);
    void execute(XmlRpcValue& params, XmlRpcValue& result) override;
};

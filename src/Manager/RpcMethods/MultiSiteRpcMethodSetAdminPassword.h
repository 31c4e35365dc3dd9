#pragma once
// The manager's XML-RPC method "SetAdminPassword" (string password). Sets the administrator
// password (its digest is stored); false, and the password unchanged, when the file could not be
// written.

#include "Manager/RpcMethods/MultiSiteRpcMethod.h"

class XmlRpcServer;
class XmlRpcValue;

class MultiSiteRpcMethodSetAdminPassword : public MultiSiteRpcMethod {
public:
    explicit MultiSiteRpcMethodSetAdminPassword(XmlRpcServer* server);

protected:
    void Run(XmlRpcValue& params, XmlRpcValue& result) override;
};

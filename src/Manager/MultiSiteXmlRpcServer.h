#pragma once
// The manager's XML-RPC server: the loopback server of the transport, serving only callers that
// run under the manager's own user (its consoles and its own web console) or under root. The
// manager's methods change its password and its sites, so another local user must not reach
// them.

#include <memory>

#include "XmlRpc/XmlRpcServer.h"

class MultiSiteXmlRpcServer : public XmlRpcServer {
public:
    MultiSiteXmlRpcServer();

protected:
    std::unique_ptr<XmlRpcServerConnection> createConnection(int fd) override;

private:
    unsigned ownUser_;
};

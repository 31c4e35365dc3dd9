#pragma once
// The console's XML-RPC server: the loopback server of the transport, serving only callers that
// run under the console's own user (the manager that started it) or under root. Its methods stop
// the console and point its exchange link elsewhere, so another local user must not reach them.

#include <memory>

#include "XmlRpc/XmlRpcServer.h"

class ConsoleRpcServer : public XmlRpcServer {
public:
    ConsoleRpcServer();

protected:
    std::unique_ptr<XmlRpcServerConnection> createConnection(int fd) override;

private:
    unsigned ownUser_;
};

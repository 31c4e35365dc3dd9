#pragma once
// A loopback XML-RPC server: the listening socket, the table of methods and the connections,
// all served by one dispatcher on the one thread that calls work.
//
// Limits: at most kMaxConnections connections at once (a further one is accepted and closed at
// once); a connection that sends no complete request within the idle time-out (about a minute,
// counted from its accept or from its last answer) is closed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcSource.h"

class XmlRpcServerConnection;
class XmlRpcServerMethod;

class XmlRpcServer : public XmlRpcSource {
public:
    static constexpr int kMaxConnections = 64;
    static constexpr double kIdleSeconds = 60.0;
    // The largest backlog the system allows: callers that come together wait in it instead of
    // having their connections dropped and tried again seconds later.
    static constexpr int kMaxBacklog = -1;
    // Connections taken from the backlog in one wake-up.
    static constexpr int kAcceptsPerWake = 16;

    XmlRpcServer();
    ~XmlRpcServer() override;

    // A second method of the same name replaces the first in the table.
    void addMethod(XmlRpcServerMethod* method);
    // Removes the table's entry for the method's name when it is that method.
    void removeMethod(XmlRpcServerMethod* method);
    XmlRpcServerMethod* findMethod(const std::string& name) const;

    // Listens on 127.0.0.1 and the port (0: any free port, see getPort).
    // A negative backlog is the largest the system allows.
    bool bindAndListen(int port, int backlog = kMaxBacklog);
    int getPort() const { return port_; }

    // Serves for up to `timeout` seconds (negative: until exit or shutdown).
    void work(double timeout);
    void exit();
    // Any thread: work returns now (or, when it is not running, at its next pass).
    void interrupt();
    // Closes the listening socket and every connection.
    void shutdown();

    unsigned handleEvent(unsigned eventType) override;

    // A connection that has closed; it is destroyed once nothing of it is on the stack.
    virtual void removeConnection(XmlRpcServerConnection* connection);
    int connectionCount() const { return static_cast<int>(connections_.size()); }

    double getIdleTimeout() const { return idleTimeout_; }
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }

protected:
    // Takes one connection from the backlog; false when none was waiting.
    virtual bool acceptConnection();
    virtual std::unique_ptr<XmlRpcServerConnection> createConnection(int fd);

private:
    void destroyClosed();

    XmlRpcDispatch dispatcher_;
    std::map<std::string, XmlRpcServerMethod*> methods_;
    std::vector<std::unique_ptr<XmlRpcServerConnection>> connections_;
    std::vector<std::unique_ptr<XmlRpcServerConnection>> closed_;
    int port_ = 0;
    double idleTimeout_ = kIdleSeconds;
    // With kMaxConnections open the listening socket is not watched: further callers wait in
    // the backlog until a connection closes.
    bool acceptPaused_ = false;
};

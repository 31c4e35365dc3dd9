#pragma once
// A loopback XML-RPC server: the listening socket, the table of methods and the connections,
// all served by one dispatcher on the one thread that calls work.
//
// Places: every connection holds one of the server's places (PendingConnections; kMaxConnections,
// many, as a poll loop holds them cheaply). An address that completed a request (its answer was
// written: a method's result or fault, not a refusal) is known for kKnownSeconds (at most
// kMaxKnown are kept, in memory), and a connection of a known address goes last: it never gives
// way to a stranger's. When all places are held, a newcomer takes the place of a stranger's
// connection that has no whole request (silent, or in the middle of its request): the oldest of
// its own address when that holds its share (kShare) or more, else one whose request was refused,
// else the oldest of the address holding the most; a connection whose whole request is being
// answered is not taken. Only a known newcomer takes a known peer's place, by the same rule; a
// newcomer that finds no place that may go is closed at once. The peer closed sees its connection
// end without an answer; each of these closes has a counted log line, a known peer's a cause of its
// own (so strangers' lines never hold it back). At most kAcceptsPerWake are accepted a wake-up, so
// that the connections held are served between the batches of a flood.
//
// Times: a connection that sends no complete request within the idle time-out (about a minute,
// counted from its accept or from its last answer) is closed. The deadlines and the known
// addresses' time follow the server's clock (Settings), which a test moves.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Util/GoodStanding.h"
#include "Util/PendingConnections.h"
#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcSource.h"

class XmlRpcServerConnection;
class XmlRpcServerMethod;

class XmlRpcServer : public XmlRpcSource {
public:
    // Within a process's usual 1,024 descriptors beside the console's or the manager's other
    // servers.
    static constexpr std::size_t kMaxConnections = 256;
    // Connections of one address past which a newcomer of it takes its own oldest place.
    static constexpr std::size_t kShare = 8;
    static constexpr double kIdleSeconds = 60.0;
    static constexpr double kKnownSeconds = 24 * 3600.0;
    static constexpr std::size_t kMaxKnown = 256;
    // The largest backlog the system allows: callers that come together wait in it instead of
    // having their connections dropped and tried again seconds later.
    static constexpr int kMaxBacklog = -1;
    // Connections taken from the backlog in one wake-up: few, so that the connections already
    // held are served between the batches of a flood of newcomers.
    static constexpr std::size_t kAcceptsPerWake = 32;

    // What a subclass names and a test shortens or moves.
    struct Settings {
        std::size_t places = kMaxConnections;
        std::size_t share = kShare;
        XmlRpcDispatch::Clock clock;        // empty: XmlRpcDispatch::getTime
        const char* name = "XmlRpcServer";  // in the log lines of its places
    };

    XmlRpcServer();
    explicit XmlRpcServer(Settings settings);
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
    // The connections' places (any thread).
    const PendingConnections& places() const { return places_; }

    double getIdleTimeout() const { return idleTimeout_; }
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }

    // The server's clock (seconds).
    double now() const { return dispatcher_.now(); }
    // The address completed a request within kKnownSeconds.
    bool isKnown(const std::string& address) const;
    // A request of the connection was answered: its address is known from now on.
    void answered(XmlRpcServerConnection& connection);

protected:
    // Takes one connection from the backlog; false when none was waiting.
    virtual bool acceptConnection();
    // Null refuses the caller (the socket is then closed).
    virtual std::unique_ptr<XmlRpcServerConnection> createConnection(int fd);

private:
    void destroyClosed();

    const std::string name_;
    XmlRpcDispatch dispatcher_;
    std::map<std::string, XmlRpcServerMethod*> methods_;
    GoodStanding known_{kMaxKnown, kKnownSeconds};
    // Fewer than the places: a connection accepted in one wake-up is read in the next before it
    // is the oldest; at most kAcceptsPerWake.
    std::size_t acceptsPerWake_;
    // Before the connections, which hold its places.
    PendingConnections places_;
    // By their own address: a connection closed for a newcomer leaves at once, among hundreds.
    std::unordered_map<XmlRpcServerConnection*, std::unique_ptr<XmlRpcServerConnection>>
        connections_;
    std::vector<std::unique_ptr<XmlRpcServerConnection>> closed_;
    // Connections whose places were taken during an admission, closed right after it.
    std::vector<XmlRpcServerConnection*> evicted_;
    int port_ = 0;
    double idleTimeout_ = kIdleSeconds;
    // An accept failed (out of descriptors): the listening socket is not watched until a
    // connection goes.
    bool acceptPaused_ = false;
};

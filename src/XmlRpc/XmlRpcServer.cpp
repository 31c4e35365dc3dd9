/*
 * Accepts loopback connections in batches, seats each in the places table, and owns it in
 * connections_. removeConnection moves a closed connection to closed_, which is emptied only at
 * the next listener event or after work. That way a connection's object outlives the handler that
 * closed it. After a failed accept while connections are held, the listener watches only Exception
 * until a connection goes.
 */
#include "XmlRpc/XmlRpcServer.h"

#include <algorithm>
#include <utility>

#include "Util/LogLimiter.h"
#include "XmlRpc/XmlRpcServerConnection.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcSocket.h"
#include "XmlRpc/XmlRpcUtil.h"

XmlRpcServer::XmlRpcServer() : XmlRpcServer(Settings{}) {}

// places/2 clamped to 1..32: 256 places give 32, 10 give 5, and 1 gives 1.
XmlRpcServer::XmlRpcServer(Settings settings)
    : name_(settings.name != nullptr ? settings.name : "XmlRpcServer"),
      acceptsPerWake_(std::clamp<std::size_t>(settings.places / 2, 1, kAcceptsPerWake)),
      // No grace: a caller sends its request with its connect, and the oldest go first.
      places_(settings.share, settings.places) {
    dispatcher_.setClock(std::move(settings.clock));
    // Made here, on the owner's thread, before any other thread may call interrupt.
    dispatcher_.enableInterrupt();
}

XmlRpcServer::~XmlRpcServer() {
    shutdown();
    // The server does not own its methods; each is detached before the table goes.
    for (auto& [name, method] : methods_)
        method->detach();
    methods_.clear();
    closed_.clear();
    connections_.clear();
}

void XmlRpcServer::addMethod(XmlRpcServerMethod* method) {
    methods_[method->name()] = method;
}

void XmlRpcServer::removeMethod(XmlRpcServerMethod* method) {
    const auto it = methods_.find(method->name());
    // The pointer is compared, so removing a replaced method leaves its replacement in the table.
    if (it != methods_.end() && it->second == method) methods_.erase(it);
}

XmlRpcServerMethod* XmlRpcServer::findMethod(const std::string& name) const {
    const auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : it->second;
}

bool XmlRpcServer::bindAndListen(int port, int backlog) {
    // Listening again (on another port) replaces the listening socket.
    if (getfd() >= 0) {
        // The entry goes before the socket, so the dispatcher does not poll a closed descriptor.
        dispatcher_.removeSource(this);
        XmlRpcSource::close();
    }
    const int fd = XmlRpcSocket::socket();
    if (fd < 0) {
        XmlRpcUtil::error("XmlRpcServer::bindAndListen: Could not create socket (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    setfd(fd);
    auto fail = [this](const char* text) {
        XmlRpcSource::close();
        XmlRpcUtil::error(text, XmlRpcSocket::getErrorMsg().c_str());
        return false;
    };
    if (!XmlRpcSocket::setNonBlocking(fd)) {
        return fail(
            "XmlRpcServer::bindAndListen: Could not set socket to non-blocking input mode (%s).");
    }
    if (!XmlRpcSocket::setReuseAddr(fd)) {
        return fail("XmlRpcServer::bindAndListen: Could not set SO_REUSEADDR socket option (%s).");
    }
    if (!XmlRpcSocket::bind(fd, port)) {
        return fail("XmlRpcServer::bindAndListen: Could not bind to specified port (%s).");
    }
    if (!XmlRpcSocket::listen(fd, backlog)) {
        return fail("XmlRpcServer::bindAndListen: Could not set socket in listening mode (%s).");
    }
    // Read back from the socket, so port 0 yields the port the system chose.
    port_ = XmlRpcSocket::getPort(fd);
    XmlRpcUtil::log(2, "XmlRpcServer::bindAndListen: server listening on port %d fd %d", port_, fd);
    acceptPaused_ = false;
    dispatcher_.addSource(this, XmlRpcDispatch::ReadableEvent);
    return true;
}

void XmlRpcServer::work(double timeout) {
    dispatcher_.work(timeout);
    // Connections closed in the last pass are destroyed only now, once no handler runs.
    destroyClosed();
}

void XmlRpcServer::exit() {
    dispatcher_.exit();
}

void XmlRpcServer::interrupt() {
    dispatcher_.interrupt();
}

void XmlRpcServer::shutdown() {
    dispatcher_.clear();
}

unsigned XmlRpcServer::handleEvent(unsigned /*eventType*/) {
    // Connections closed in earlier passes are off the stack by now.
    destroyClosed();
    for (std::size_t i = 0; i < acceptsPerWake_; ++i) {
        // Stops at the first accept that yields nothing, whether the backlog is empty or accept
        // failed.
        if (!acceptConnection()) break;
    }
    // A listening socket closed behind the dispatcher's back is no longer watched.
    if (getfd() < 0) return 0u;
    if (!acceptPaused_) return XmlRpcDispatch::ReadableEvent;
    // Watched again once a connection goes (removeConnection).
    return XmlRpcDispatch::Exception;
}

bool XmlRpcServer::isKnown(const std::string& address) const {
    return known_.Has(address, now());
}

void XmlRpcServer::answered(XmlRpcServerConnection& connection) {
    known_.Add(connection.peer(), now());
}

bool XmlRpcServer::acceptConnection() {
    const int fd = XmlRpcSocket::accept(getfd());
    if (fd < 0) {
        // A caller that gave up before it was taken leaves nothing to accept: not an error.
        if (XmlRpcSocket::wouldBlock()) return false;
        XmlRpcUtil::error("XmlRpcServer::acceptConnection: Could not accept connection (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        // Out of descriptors, say: the listener is not watched until one is given back, instead
        // of waking every pass at once.
        acceptPaused_ = !connections_.empty();
        return false;
    }
    std::unique_ptr<XmlRpcServerConnection> connection = createConnection(fd);
    if (!connection) {
        XmlRpcSocket::close(fd);
        // True lets the batch go on to the next caller.
        return true;
    }
    XmlRpcServerConnection* raw = connection.get();
    // A reference into the connection, which the unique_ptr keeps alive for the rest of the call.
    const std::string& peer = raw->peer();
    const bool known = isKnown(peer);
    PendingConnections::Eviction eviction;
    // The hook runs under the table's lock: the connection is closed once the admission is over.
    PendingConnections::Place place = places_.Admit(
        peer, [this, raw] { evicted_.push_back(raw); }, &eviction, known);
    places_.LogEviction(name_.c_str(), peer, eviction);
    std::vector<XmlRpcServerConnection*> evicted;
    evicted.swap(evicted_);
    for (XmlRpcServerConnection* victim : evicted)
        victim->close();
    // A refused newcomer is never given to the dispatcher; its object is destroyed on return. A
    // known peer's line takes its own cause.
    if (!place.Held()) {
        const std::string cause = name_ + " busy";
        LimitedPeerLogLine(known ? KnownPeerCause(cause) : cause, peer, LogLevel::Notice,
                           "%s: conexão de %s recusada (limite: total, %zu conexões que não "
                           "podem ser fechadas)",
                           name_.c_str(), peer.c_str(), places_.Total());
        return true;
    }
    connection->holdPlace(std::move(place), known);
    XmlRpcUtil::log(2, "XmlRpcServer::acceptConnection: new connection on fd %d", fd);
    // For example, now() 100 with an idle time of 60 gives 160, and the first pass with now() ≥
    // 160 closes the connection; a negative idle time sets no deadline.
    connection->setDeadline(idleTimeout_ < 0.0 ? -1.0 : now() + idleTimeout_);
    dispatcher_.addSource(connection.get(), XmlRpcDispatch::ReadableEvent);
    connections_.emplace(raw, std::move(connection));
    return true;
}

std::unique_ptr<XmlRpcServerConnection> XmlRpcServer::createConnection(int fd) {
    return std::make_unique<XmlRpcServerConnection>(fd, this);
}

void XmlRpcServer::removeConnection(XmlRpcServerConnection* connection) {
    dispatcher_.removeSource(connection);
    // Connections are keyed by raw pointer; a connection the server does not hold only loses its
    // dispatcher entry.
    const auto it = connections_.find(connection);
    if (it == connections_.end()) return;
    closed_.push_back(std::move(it->second));
    connections_.erase(it);
    if (acceptPaused_ && getfd() >= 0) {
        acceptPaused_ = false;
        dispatcher_.removeSource(this);
        // Removing and re-adding gives the listener a new readable entry. This also holds inside
        // the listener's own handleEvent: the old entry's answer is then ignored.
        dispatcher_.addSource(this, XmlRpcDispatch::ReadableEvent);
    }
}

void XmlRpcServer::destroyClosed() {
    // Called where no closed connection's code is on the stack.
    closed_.clear();
}

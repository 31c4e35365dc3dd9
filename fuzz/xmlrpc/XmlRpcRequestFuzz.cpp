// Feeds arbitrary bytes to the value reader and, as the bytes a peer sends on a connection, to a
// server connection (header checks, body reading, request parsing, method call, answer).
//
// Value reader: whatever it reads must write without error and read back to the same value.
// Connection: the input is all the peer sends before it closes its side; the connection is
// driven until it stops, its answers read and dropped. Nothing may crash, leak or loop.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerConnection.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// Most turns a connection may take for one input before it counts as looping.
constexpr int kMaxTurns = 10000;

class Echo final : public XmlRpcServerMethod {
public:
    explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
};

class TypeCheck final : public XmlRpcServerMethod {
public:
    explicit TypeCheck(XmlRpcServer* s) : XmlRpcServerMethod("typed", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override {
        result["i"] = params[0].asInt();
        result["s"] = params[1]["name"].asString();
    }
};

class Quiet final : public XmlRpcUtil::ErrorHandler {
public:
    void error(const char*) override {}
};

void CheckValue(const std::string& text) {
    XmlRpcValue value;
    std::size_t offset = 0;
    if (!value.fromXml(text, offset)) return;
    if (offset > text.size()) std::abort();
    const std::string written = value.toXml();  // must not raise for a value that was read
    XmlRpcValue again;
    std::size_t at = 0;
    if (!again.fromXml(written, at) || !(again == value) || at != written.size()) std::abort();
}

void DriveConnection(XmlRpcServer& server, const std::string& bytes) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return;
    const int peer = pair[1];
    std::size_t sent = 0;
    // What does not fit in the socket's buffer is dropped: the inputs are small.
    while (sent < bytes.size()) {
        const ssize_t n = ::send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(peer, SHUT_WR);
    {
        XmlRpcServerConnection connection(pair[0], &server);
        char sink[65536];
        for (int turn = 0; turn < kMaxTurns; ++turn) {
            const unsigned next = connection.handleEvent(XmlRpcDispatch::ReadableEvent);
            while (::recv(peer, sink, sizeof sink, 0) > 0) {
            }
            if (next == 0) break;
            if (turn + 1 == kMaxTurns) std::abort();
        }
        connection.close();
    }
    ::close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Quiet quiet;
    static XmlRpcServer server;
    static Echo echo(&server);
    static TypeCheck typed(&server);
    XmlRpcUtil::setErrorHandler(&quiet);

    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckValue(text);
    DriveConnection(server, text);
    return 0;
}

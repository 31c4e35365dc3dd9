/*
 * Wraps IPv4 TCP and UDP sockets, plus one-shot Unix datagrams, as static calls on plain
 * descriptors. Calls that fail record errno in a thread-local value that LastError,
 * LastErrorWouldBlock and LastErrorText read; a later failure overwrites it and a success does not
 * clear it, so callers read it right after the call that failed. Send and receive calls turn
 * transient errors into kWouldBlock and the rest into kFailed. Connect and ConnectError together
 * carry a non-blocking connect through to its result, turning a socket that connected to itself
 * into a refused connect.
 */
#include "Platform/Socket.h"

#include "Platform/SocketDiag.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Thread-local, so concurrent threads each see the error of their own last failing call.
thread_local int t_lastError = 0;

// Keeps errno for LastError and answers `result`.
template <typename T>
T Fail(T result) {
    // Must run right after the failing system call, before anything else can change errno.
    t_lastError = errno;
    return result;
}

bool IsTransient(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EINPROGRESS;
}

// Byte counts pass through unchanged; -1 becomes kWouldBlock for EAGAIN, EINTR or EINPROGRESS and
// kFailed otherwise, with errno recorded in both cases.
long IoResult(ssize_t n) {
    if (n >= 0) return static_cast<long>(n);
    t_lastError = errno;
    return IsTransient(t_lastError) ? Socket::kWouldBlock : Socket::kFailed;
}

bool SetIntOption(int s, int level, int name, int value) {
    if (::setsockopt(s, level, name, &value, sizeof value) != 0) return Fail(false);
    return true;
}

// Dotted text or a name to an IPv4 address; "" and "0.0.0.0" give every interface.
bool ToAddress(const std::string& host, in_addr& out) {
    // An empty host here means any interface, but Connect rejects an empty host before calling
    // this.
    if (host.empty()) {
        out.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // Numeric text is parsed directly; anything else goes through ResolveName, whose getaddrinfo
    // lookup may block.
    if (::inet_pton(AF_INET, host.c_str(), &out) == 1) return true;
    std::string dotted;
    if (!Socket::ResolveName(host, dotted)) return false;
    return ::inet_pton(AF_INET, dotted.c_str(), &out) == 1;
}

std::string ToDotted(const in_addr& addr) {
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &addr, text, sizeof text) == nullptr) return {};
    return text;
}

sockaddr_in MakeAddress(const in_addr& addr, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = addr;
    sa.sin_port = htons(port);
    return sa;
}

}  // namespace

Socket::Handle Socket::CreateTcp() {
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? Fail(kInvalid) : s;
}

Socket::Handle Socket::CreateUdp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return s < 0 ? Fail(kInvalid) : s;
}

// The handle is taken by reference and set to kInvalid, so closing the same variable twice does
// nothing the second time.
void Socket::Close(Handle& s) {
    if (s < 0) return;
    ::close(s);
    s = kInvalid;
}

bool Socket::Shutdown(Handle s) {
    if (::shutdown(s, SHUT_RDWR) != 0) return Fail(false);
    return true;
}

bool Socket::ShutdownSend(Handle s) {
    if (::shutdown(s, SHUT_WR) != 0) return Fail(false);
    return true;
}

bool Socket::SetNonBlocking(Handle s, bool on) {
    const int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0) return Fail(false);
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The flags are written only when they would change.
    if (wanted != flags && ::fcntl(s, F_SETFL, wanted) != 0) return Fail(false);
    return true;
}

bool Socket::SetReuseAddress(Handle s) {
    return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool Socket::SetNoDelay(Handle s, bool on) {
    return SetIntOption(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool Socket::SetKeepAlive(Handle s, bool on) {
    return SetIntOption(s, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

bool Socket::SetReceiveTimeout(Handle s, std::uint32_t ms) {
    timeval tv{};
    // Example: 2500 ms gives 2 seconds and 500000 microseconds; 0 turns the timeout off.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return Fail(false);
    return true;
}

bool Socket::SetSendTimeout(Handle s, std::uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return Fail(false);
    return true;
}

bool Socket::SetSendBuffer(Handle s, std::uint32_t bytes) {
    return SetIntOption(s, SOL_SOCKET, SO_SNDBUF, static_cast<int>(bytes));
}

bool Socket::SetReceiveBuffer(Handle s, std::uint32_t bytes) {
    return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes));
}

std::uint32_t Socket::ReceiveBuffer(Handle s) {
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(s, SOL_SOCKET, SO_RCVBUF, &value, &length) != 0) return Fail(0u);
    // A non-positive answer is reported as 0.
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

bool Socket::Bind(Handle s, const std::string& address, std::uint16_t port) {
    in_addr addr{};
    // Unlike Connect, Bind takes only numeric addresses; an empty address binds every interface,
    // and text that does not parse reports EINVAL.
    if (::inet_pton(AF_INET, address.empty() ? "0.0.0.0" : address.c_str(), &addr) != 1) {
        t_lastError = EINVAL;
        return false;
    }
    const sockaddr_in sa = MakeAddress(addr, port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return Fail(false);
    return true;
}

bool Socket::Listen(Handle s, int backlog) {
    if (::listen(s, backlog) != 0) return Fail(false);
    return true;
}

int Socket::MaxBacklog() {
    return SOMAXCONN;
}

Socket::Handle Socket::Accept(Handle s, bool nonBlocking) {
    // The accepted socket gets close-on-exec and, when asked, non-blocking mode in the same call,
    // with no moment where it lacks them.
    const int flags = SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
    for (;;) {
        const int c = ::accept4(s, nullptr, nullptr, flags);
        if (c >= 0) return c;
        // A connection reset before it was taken is not the listener's failure.
        if (errno == ECONNABORTED) continue;
        return Fail(kInvalid);
    }
}

namespace {

// A connection whose local and peer address are the same: a connect to a port of this machine
// that nobody listens on can meet itself (a simultaneous open) when the kernel happens to pick
// that very port as the socket's own. It would then read back what it writes and hold the port
// that a server is about to bind.
bool IsConnectedToItself(int s) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) return false;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return false;
    // Ports and addresses are both in network byte order in the two structures, so they compare
    // directly.
    return local.sin_family == AF_INET && peer.sin_family == AF_INET &&
           local.sin_port == peer.sin_port && local.sin_addr.s_addr == peer.sin_addr.s_addr;
}

// Ends such a connection and frees the port the kernel picked for it; the socket stays open,
// unconnected, for its owner to close. The connect counts as refused.
void Dissolve(int s) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    (void)::connect(s, &unspecified, sizeof unspecified);
    t_lastError = ECONNREFUSED;
}

}  // namespace

Socket::ConnectResult Socket::Connect(Handle s, const std::string& host, std::uint16_t port) {
    in_addr addr{};
    // An empty or unresolvable host reports EHOSTUNREACH without touching the socket.
    if (host.empty() || !ToAddress(host, addr)) {
        t_lastError = EHOSTUNREACH;
        return ConnectResult::kFailed;
    }
    const sockaddr_in sa = MakeAddress(addr, port);
    // A connect that completes at once is checked for self-connection before success is reported.
    if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
        if (!IsConnectedToItself(s)) return ConnectResult::kConnected;
        Dissolve(s);
        return ConnectResult::kFailed;
    }
    t_lastError = errno;
    // EINTR counts as in progress because an interrupted connect carries on in the background; the
    // caller then waits for writability and calls ConnectError.
    if (t_lastError == EINPROGRESS || t_lastError == EINTR) return ConnectResult::kInProgress;
    return ConnectResult::kFailed;
}

// Reading SO_ERROR answers the pending connect's errno, or 0 on success, and clears it. A success
// is checked for self-connection, which is turned into ECONNREFUSED.
int Socket::ConnectError(Handle s) {
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error == 0 && IsConnectedToItself(s)) {
        Dissolve(s);
        error = ECONNREFUSED;
    }
    if (error != 0) t_lastError = error;
    return error;
}

long Socket::Send(Handle s, const void* data, std::size_t n) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE in
    // this process.
    return IoResult(::send(s, data, n, MSG_NOSIGNAL));
}

long Socket::Recv(Handle s, void* buffer, std::size_t n) {
    // On a TCP socket, 0 means the peer ended its sending side; it is neither kWouldBlock nor
    // kFailed.
    return IoResult(::recv(s, buffer, n, 0));
}

std::size_t Socket::UnreadBytes(Handle s) {
    int n = 0;
    // An invalid handle, an ioctl error or a negative count all read as 0, and no error is
    // recorded.
    if (s == kInvalid || ::ioctl(s, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<std::size_t>(n);
}

long Socket::SendTo(Handle s, const void* data, std::size_t n, const std::string& address,
                    std::uint16_t port) {
    in_addr addr{};
    // SendTo needs a dotted address; names are not resolved here, and text that does not parse
    // reports EINVAL.
    if (::inet_pton(AF_INET, address.c_str(), &addr) != 1) {
        t_lastError = EINVAL;
        return kFailed;
    }
    const sockaddr_in sa = MakeAddress(addr, port);
    return IoResult(
        ::sendto(s, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

long Socket::RecvFrom(Handle s, void* buffer, std::size_t n, std::string& address,
                      std::uint16_t& port) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const long r = IoResult(::recvfrom(s, buffer, n, 0, reinterpret_cast<sockaddr*>(&sa), &len));
    // Address and port are written only when a datagram came in; a sender that is not IPv4 clears
    // them.
    if (r >= 0 && sa.sin_family == AF_INET) {
        address = ToDotted(sa.sin_addr);
        port = ntohs(sa.sin_port);
    } else if (r >= 0) {
        address.clear();
        port = 0;
    }
    return r;
}

int Socket::Poll(PollItem* items, std::size_t count, int timeoutMs) {
    std::vector<pollfd> fds(count);
    for (std::size_t i = 0; i < count; ++i) {
        fds[i].fd = items[i].socket;
        fds[i].events = static_cast<short>(((items[i].want & kReadable) ? POLLIN : 0) |
                                           ((items[i].want & kWritable) ? POLLOUT : 0));
        items[i].got = 0;
    }
    // Any negative timeout waits without limit.
    const int n = ::poll(fds.data(), static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : timeoutMs);
    if (n < 0) {
        t_lastError = errno;
        // An interrupted poll reports 0 ready items, the same as a timeout, with EINTR kept in
        // LastError.
        return errno == EINTR ? 0 : -1;
    }
    int ready = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const short r = fds[i].revents;
        unsigned got = 0;
        // A hang-up marks a wanted read ready, so the owner's Recv meets the end of the stream.
        if (r & (POLLIN | POLLHUP)) got |= items[i].want & kReadable;
        if (r & POLLOUT) got |= items[i].want & kWritable;
        if (r & (POLLERR | POLLNVAL)) {
            got |= kException;
            // Let the owner's read or write meet the error itself.
            got |= items[i].want & (kReadable | kWritable);
        }
        // A hang-up on an item that is not waiting to read would otherwise go unseen. Example:
        // want is kWritable and revents is POLLHUP alone, so got becomes kException.
        if ((r & POLLHUP) && !(items[i].want & kReadable)) got |= kException;
        items[i].got = got;
        // Counts items with any flag set.
        if (got != 0) ++ready;
    }
    return ready;
}

bool Socket::ResolveName(const std::string& name, std::string& dotted) {
    dotted.clear();
    // kMaxHostChars bounds the name before it reaches the resolver.
    if (name.empty() || name.size() > kMaxHostChars) {
        t_lastError = EINVAL;
        return false;
    }
    in_addr addr{};
    // Dotted input is returned in inet_ntop's form without a lookup.
    if (::inet_pton(AF_INET, name.c_str(), &addr) == 1) {
        dotted = ToDotted(addr);
        return true;
    }
    addrinfo hints{};
    // Asking for SOCK_STREAM keeps getaddrinfo from listing the same address once per socket type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        t_lastError = EHOSTUNREACH;
        return false;
    }
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // The first IPv4 entry is taken; the length check makes sure ai_addr holds a whole
        // sockaddr_in before the cast.
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            dotted = ToDotted(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr);
            break;
        }
    }
    ::freeaddrinfo(found);
    if (dotted.empty()) t_lastError = EHOSTUNREACH;
    return !dotted.empty();
}

std::string Socket::PeerAddress(Handle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(std::string());
    // A peer that is not IPv4 gives empty text without recording an error.
    return sa.sin_family == AF_INET ? ToDotted(sa.sin_addr) : std::string();
}

std::uint16_t Socket::PeerPort(Handle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(0);
    return sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
}

std::string Socket::LocalAddress(Handle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(std::string());
    return sa.sin_family == AF_INET ? ToDotted(sa.sin_addr) : std::string();
}

std::uint16_t Socket::LocalPort(Handle s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(0);
    return sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
}

bool Socket::SendLocalDatagram(const std::string& path, const void* data, std::size_t n) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a terminating NUL in sun_path, so it may be at most one byte
    // shorter than the field.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    // A leading '@' selects the abstract namespace: its first byte becomes NUL and the length
    // counts the path bytes exactly with no trailing NUL. For "a/b" the length is the offset of
    // sun_path plus 3 plus 1; for "@ab" it is that offset plus 3.
    if (path[0] == '@') address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                               (path[0] == '@' ? 0 : 1));
    const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Fail(false);
    const ssize_t sent =
        ::sendto(s, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    // errno is saved across close so that Fail below records sendto's error rather than close's.
    const int error = errno;
    ::close(s);
    errno = error;
    // A datagram goes out whole or not at all, so any count other than n is a failure.
    return sent == static_cast<ssize_t>(n) ? true : Fail(false);
}

bool Socket::LocalPeerUserId(Handle s, unsigned& uid) {
    return SocketDiag::PeerOwner(s, uid);
}

bool Socket::HostAddress(std::string& dotted) {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its zeroed last byte as a terminator even when
    // the name is cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return Fail(false);
    // A failed lookup of this machine's own name falls back to kLoopback and still reports
    // success; only a gethostname failure answers false.
    if (!ResolveName(name, dotted)) dotted = kLoopback;
    return true;
}

int Socket::LastError() {
    return t_lastError;
}

bool Socket::LastErrorWouldBlock() {
    return IsTransient(t_lastError);
}

std::string Socket::LastErrorText() {
    return ErrorText(t_lastError);
}

std::string Socket::ErrorText(int error) {
    char buffer[128] = {};
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    // A null answer from strerror_r gives a text built from the error number instead.
    return text != nullptr ? std::string(text) : std::string("erro ") + std::to_string(error);
}

}  // namespace platform

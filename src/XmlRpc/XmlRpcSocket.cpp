/*
 * Maps the transport's integer-descriptor socket calls onto platform::Socket, adding port range
 * checks and the non-blocking read and write loops that the connection code relies on.
 */
#include "XmlRpc/XmlRpcSocket.h"

#include "Platform/Socket.h"

using platform::Socket;

int XmlRpcSocket::socket() {
    return Socket::CreateTcp();
}

void XmlRpcSocket::close(int fd) {
    Socket::Close(fd);
}

void XmlRpcSocket::shutdownWrite(int fd) {
    Socket::ShutdownSend(fd);
}

bool XmlRpcSocket::setNonBlocking(int fd) {
    return Socket::SetNonBlocking(fd, true);
}

bool XmlRpcSocket::setReuseAddr(int fd) {
    return Socket::SetReuseAddress(fd);
}

bool XmlRpcSocket::bind(int fd, int port) {
    // Port 0 passes and lets the system choose; out-of-range ports fail before any platform call.
    if (port < 0 || port > 0xFFFF) return false;
    return Socket::Bind(fd, Socket::kLoopback, static_cast<std::uint16_t>(port));
}

bool XmlRpcSocket::listen(int fd, int backlog) {
    return Socket::Listen(fd, backlog < 0 ? Socket::MaxBacklog() : backlog);
}

int XmlRpcSocket::accept(int fd) {
    return Socket::Accept(fd, true);
}

bool XmlRpcSocket::connect(int fd, const std::string& host, int port) {
    // Unlike bind, port 0 is rejected here.
    if (port <= 0 || port > 0xFFFF) return false;
    return Socket::Connect(fd, host, static_cast<std::uint16_t>(port)) !=
           Socket::ConnectResult::kFailed;
}

int XmlRpcSocket::connectError(int fd) {
    return Socket::ConnectError(fd);
}

bool XmlRpcSocket::isReadable(int fd) {
    Socket::PollItem item;
    item.socket = fd;
    item.want = Socket::kReadable;
    // A zero timeout means this never waits.
    return Socket::Poll(&item, 1, 0) > 0 && item.got != 0;
}

bool XmlRpcSocket::nbRead(int fd, std::string& s, bool* eof, std::size_t limit) {
    char buffer[kReadChunk];
    // Each receive appends up to kReadChunk bytes after a size below the limit, so s can end up to
    // 4094 bytes past limit.
    while (s.size() < limit) {
        const long n = Socket::Recv(fd, buffer, sizeof buffer);
        if (n > 0) {
            s.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            *eof = true;
            return true;
        } else {
            // Would-block counts as success, meaning wait for more data; any other negative result
            // is an error.
            return n == Socket::kWouldBlock;
        }
    }
    return true;
}

bool XmlRpcSocket::nbWrite(int fd, const std::string& s, std::size_t* bytesSoFar) {
    while (*bytesSoFar < s.size()) {
        const long n = Socket::Send(fd, s.data() + *bytesSoFar, s.size() - *bytesSoFar);
        if (n > 0) {
            *bytesSoFar += static_cast<std::size_t>(n);
        } else if (n == Socket::kWouldBlock || n == 0) {
            return true;
        } else {
            return false;
        }
    }
    return true;
}

int XmlRpcSocket::getPort(int fd) {
    return Socket::LocalPort(fd);
}

std::string XmlRpcSocket::peerAddress(int fd) {
    return Socket::PeerAddress(fd);
}

int XmlRpcSocket::getError() {
    return Socket::LastError();
}

bool XmlRpcSocket::wouldBlock() {
    return Socket::LastErrorWouldBlock();
}

std::string XmlRpcSocket::getErrorMsg() {
    // The transport's reports carry one fixed word for every socket error.
    return "ERRO";
}

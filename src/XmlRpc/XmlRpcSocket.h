#pragma once
// Socket helpers of the XML-RPC transport: non-blocking TCP over the platform's sockets. Every
// socket is close-on-exec, sends never raise SIGPIPE, and a server binds to 127.0.0.1 only.

#include <cstddef>
#include <string>

class XmlRpcSocket {
public:
    // Bytes asked of the socket per receive.
    static constexpr std::size_t kReadChunk = 4095;

    // A TCP socket, or a negative value.
    static int socket();
    static void close(int fd);
    // Ends the sending direction: the peer reads what was sent, then an end of file.
    static void shutdownWrite(int fd);
    static bool setNonBlocking(int fd);
    static bool setReuseAddr(int fd);
    // To 127.0.0.1 and the port (0: any free port, see getPort).
    static bool bind(int fd, int port);
    // A negative backlog is the largest the system allows.
    static bool listen(int fd, int backlog);
    // A new non-blocking connection, or a negative value.
    static int accept(int fd);
    // Starts a connection to host and port; one still in progress counts as started. False when
    // the host does not resolve or the connection is refused at once.
    static bool connect(int fd, const std::string& host, int port);
    // After a connection in progress: 0 when it is made, else the error.
    static int connectError(int fd);
    // True when the socket has something to read (data, or the peer's close) right now.
    static bool isReadable(int fd);

    // Appends what the socket has to s, until it would block, the peer closes (eof set), or s
    // holds at least `limit` bytes. False only on a real error.
    static bool nbRead(int fd, std::string& s, bool* eof, std::size_t limit);
    // Sends s from *bytesSoFar on, advancing it, until everything is sent or the socket would
    // block. False only on a real error.
    static bool nbWrite(int fd, const std::string& s, std::size_t* bytesSoFar);

    // The local port of a bound socket.
    static int getPort(int fd);
    // The dotted address of a connection's peer ("" when it has none).
    static std::string peerAddress(int fd);
    // The last socket error of the calling thread, and the text the transport's reports carry.
    static int getError();
    // The last failing call would have blocked (nothing to accept or read yet).
    static bool wouldBlock();
    static std::string getErrorMsg();
};

#pragma once
// IPv4 sockets: the one place that calls the system's socket interface.
//
// - Every socket is created close-on-exec (a program started by this one, a console started by
//   the manager, never inherits a listening socket or a connection).
// - Sends never raise SIGPIPE: a peer that has gone shows as a failed send.
// - Reads and writes answer a byte count, or kWouldBlock when a non-blocking socket has nothing
//   to give or take now (the call was interrupted, would block, or a connect is in progress), or
//   kFailed for a real error; the error stays readable with LastError/LastErrorText on the
//   calling thread until the next failing call.
// - A thread blocked in Recv or Accept on a socket is woken by Shutdown from another thread;
//   Close alone does not wake it. Close after the other thread has left the socket.
// - Addresses are dotted IPv4 texts ("127.0.0.1"); names are resolved to their first IPv4
//   address.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class Socket {
public:
    using Handle = int;
    static constexpr Handle kInvalid = -1;

    // Results of Send/Recv/SendTo/RecvFrom besides a byte count.
    static constexpr long kWouldBlock = -2;
    static constexpr long kFailed = -1;

    // Event bits of Poll (and of the event loops built on it).
    static constexpr unsigned kReadable = 1;
    static constexpr unsigned kWritable = 2;
    static constexpr unsigned kException = 4;

    static constexpr const char* kLoopback = "127.0.0.1";

    // Longest host text that is looked up (a longer one is refused without a lookup).
    static constexpr std::size_t kMaxHostChars = 255;

    enum class ConnectResult { kConnected, kInProgress, kFailed };

    struct PollItem {
        Handle socket = kInvalid;
        unsigned want = 0;  // kReadable | kWritable; kException is always reported
        unsigned got = 0;   // filled by Poll; a closed peer shows as kReadable, an error as
                            // kException (with kReadable/kWritable when they were asked for)
    };

    // Stream and datagram sockets, close-on-exec, blocking. kInvalid on failure.
    static Handle CreateTcp();
    static Handle CreateUdp();
    // Closes the socket (when valid) and sets the handle to kInvalid.
    static void Close(Handle& s);
    // Ends both directions: a thread blocked in Recv or Accept on the socket returns.
    static bool Shutdown(Handle s);
    // Ends the sending direction only: the peer reads an end of file after what was sent.
    static bool ShutdownSend(Handle s);

    static bool SetNonBlocking(Handle s, bool on = true);
    static bool SetReuseAddress(Handle s);
    static bool SetNoDelay(Handle s, bool on);
    static bool SetKeepAlive(Handle s, bool on);
    // A blocking Recv/RecvFrom then gives kWouldBlock after ms milliseconds (0: no limit).
    static bool SetReceiveTimeout(Handle s, std::uint32_t ms);
    // A blocking Send then gives up after ms milliseconds (0: no limit): it answers the bytes
    // it could send, or kWouldBlock when none.
    static bool SetSendTimeout(Handle s, std::uint32_t ms);
    // The kernel's send and receive buffers of the socket (the kernel may double the value).
    static bool SetSendBuffer(Handle s, std::uint32_t bytes);
    static bool SetReceiveBuffer(Handle s, std::uint32_t bytes);
    // The receive buffer the kernel gave the socket, in the kernel's own count, which includes
    // each datagram's overhead (Linux gives twice the size asked, up to twice the system's limit
    // kReceiveBufferLimit); 0 when it cannot be read.
    static std::uint32_t ReceiveBuffer(Handle s);
    static constexpr const char* kReceiveBufferLimit = "net.core.rmem_max";

    // Binds to the address (dotted text; "" or "0.0.0.0" for every interface) and port (0: any
    // free port, see LocalPort).
    static bool Bind(Handle s, const std::string& address, std::uint16_t port);
    static bool Listen(Handle s, int backlog);
    // The largest backlog the system takes.
    static int MaxBacklog();
    // A new connection, close-on-exec, optionally non-blocking; kInvalid on failure or when
    // nothing waits on a non-blocking listener (LastError tells which).
    static Handle Accept(Handle s, bool nonBlocking = false);

    // Connects to host (dotted text or a name) and port. A non-blocking socket answers
    // kInProgress while the connection is being made: wait until it is writable (Poll), then
    // ask ConnectError. A name that does not resolve fails without any attempt. A connection
    // that meets itself (its local and peer address the same: a port of this machine that
    // nobody listens on, picked by the kernel as the socket's own) is ended at once and
    // counts as refused (ECONNREFUSED), here and in ConnectError; the port is free again.
    static ConnectResult Connect(Handle s, const std::string& host, std::uint16_t port);
    // After a non-blocking connect: 0 when connected, else the error code (also kept for
    // LastError/LastErrorText).
    static int ConnectError(Handle s);

    static long Send(Handle s, const void* data, std::size_t n);
    // 0 means the peer closed the connection.
    static long Recv(Handle s, void* buffer, std::size_t n);
    // Bytes that have arrived and are not read yet (0 when none or unknown).
    static std::size_t UnreadBytes(Handle s);
    static long SendTo(Handle s, const void* data, std::size_t n, const std::string& address,
                       std::uint16_t port);
    // The datagram's source as dotted text and port.
    static long RecvFrom(Handle s, void* buffer, std::size_t n, std::string& address,
                         std::uint16_t& port);

    // Sends one datagram to a local (Unix) datagram socket named by a path; a path starting
    // with '@' names a socket of the abstract namespace. False when it cannot be sent.
    static bool SendLocalDatagram(const std::string& path, const void* data, std::size_t n);

    // Waits up to timeoutMs (negative: no limit) until one of the items is ready. Answers how
    // many items have events, 0 after the time-out or an interrupted wait, -1 on error.
    static int Poll(PollItem* items, std::size_t count, int timeoutMs);

    // The first IPv4 address of a name (a dotted text answers itself) as dotted text; false when
    // the name does not resolve.
    static bool ResolveName(const std::string& name, std::string& dotted);
    static std::string PeerAddress(Handle s);
    static std::uint16_t PeerPort(Handle s);
    static std::string LocalAddress(Handle s);
    // The user that owns the other end of a connection made on this machine (IPv4 or IPv6),
    // asked of the kernel for the connection's own address pair (SocketDiag). False when the
    // other end is not a socket of this machine (or has already gone).
    static bool LocalPeerUserId(Handle s, unsigned& uid);
    static std::uint16_t LocalPort(Handle s);
    // The address of this machine's host name, or "127.0.0.1" when it does not resolve; false
    // when the host name cannot be read.
    static bool HostAddress(std::string& dotted);

    // The error of the calling thread's last failing call, and its text.
    static int LastError();
    // The last failing call would have blocked, was interrupted, or is still in progress.
    static bool LastErrorWouldBlock();
    static std::string LastErrorText();
    static std::string ErrorText(int error);
};

}  // namespace platform

/*
 * Keeps one platform socket handle in an atomic, so Shutdown and the getters may run on another
 * thread while one thread is blocked in Recv. Create and Attach close any previous socket first.
 * Close and Release swap in kInvalid, so this object passes a given handle to Socket::Close at
 * most once. Most other methods pass the current handle straight to platform::Socket.
 */
#include "Drivers/Io/Eth/Tcp.h"

#include <cstring>
#include <string>

using platform::Socket;

Tcp::~Tcp() {
    Close();
}

bool Tcp::Create() {
    Close();
    handle_.store(Socket::CreateTcp());
    return IsValid();
}

void Tcp::Close() {
    // The exchange leaves kInvalid behind, so a second Close, e.g. from the destructor, does not
    // close the same handle again.
    Handle h = handle_.exchange(kInvalid);
    Socket::Close(h);
}

void Tcp::Shutdown() {
    const Handle h = handle_.load();
    if (h != kInvalid) Socket::Shutdown(h);
}

void Tcp::CloseSocket(Handle s) {
    if (s != kInvalid) Socket::Close(s);
}

void Tcp::Attach(Handle s) {
    Close();
    handle_.store(s);
}

bool Tcp::SetDelay(bool on) {
    // Inverted: SetDelay(false) turns no-delay on, as accepted clients do.
    return Socket::SetNoDelay(handle_.load(), !on);
}

bool Tcp::SetKeepAlive(bool on) {
    return Socket::SetKeepAlive(handle_.load(), on);
}

bool Tcp::SetSendTimeout(std::uint32_t ms) {
    return Socket::SetSendTimeout(handle_.load(), ms);
}

bool Tcp::SetReuseAddress() {
    return Socket::SetReuseAddress(handle_.load());
}

int Tcp::Connect(std::uint16_t port, const char* host) {
    // A null host, or one longer than kMaxHostChars (87), answers 1 before any lookup.
    if (host == nullptr || std::strlen(host) > kMaxHostChars) return 1;
    std::string dotted;
    if (!Socket::ResolveName(host, dotted)) return 1;
    // Every result other than kConnected, including an in-progress connect on a non-blocking
    // socket, answers 1.
    return Socket::Connect(handle_.load(), dotted, port) == Socket::ConnectResult::kConnected ? 0
                                                                                              : 1;
}

bool Tcp::Bind(std::uint16_t port) {
    return Socket::Bind(handle_.load(), "", port);
}

bool Tcp::Listen() {
    return Socket::Listen(handle_.load(), Socket::MaxBacklog());
}

Tcp::Handle Tcp::Accept() {
    return Socket::Accept(handle_.load());
}

long Tcp::Recv(void* buffer, std::uint32_t n) {
    return Socket::Recv(handle_.load(), buffer, n);
}

long Tcp::RecvTimeout(void* buffer, std::uint32_t n, std::uint32_t ms) {
    if (!Socket::SetReceiveTimeout(handle_.load(), ms)) return -1;
    return Socket::Recv(handle_.load(), buffer, n);
}

long Tcp::Send(const void* buffer, std::uint16_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    long sent = 0;
    // A partial send is continued from where it stopped; a result of 0 or less ends the loop, so
    // 300 of 500 bytes sent answers 300.
    while (sent < n) {
        const long r = Socket::Send(handle_.load(), bytes + sent, n - sent);
        if (r <= 0) break;
        sent += r;
    }
    return sent;
}

void Tcp::ResolveName(const char* name, BString& out) {
    std::string dotted;
    if (name != nullptr && Socket::ResolveName(name, dotted)) {
        out = dotted.c_str();
    } else {
        // A null name or a failed lookup leaves `out` empty.
        out.Empty();
    }
}

void Tcp::GetPeerAddress(BString& out) const {
    out = Socket::PeerAddress(handle_.load()).c_str();
}

/*
 * Wraps one platform datagram socket whose handle lives in an atomic, so Create, Close, Release
 * and Adopt each swap it in one step. Create comes before Bind, SendTo and RecvFrom, which hand
 * the current handle to the socket layer.
 */
#include "Drivers/Io/Eth/Udp.h"

#include <string>

#include "RTOS/Erro.h"

using platform::Socket;

Udp::~Udp() {
    Close();
}

bool Udp::Create() {
    Close();
    handle_.store(Socket::CreateUdp());
    return IsValid();
}

bool Udp::Bind(std::uint16_t port) {
    return Socket::Bind(handle_.load(), "", port);
}

void Udp::Close() {
    // exchange gives the old handle to this call alone, so concurrent Close calls do not close one
    // socket twice.
    Handle h = handle_.exchange(kInvalid);
    Socket::Close(h);
}

void Udp::ResolveName(BString& out, const char* name) {
    std::string dotted;
    if (name != nullptr && Socket::ResolveName(name, dotted)) {
        out = dotted.c_str();
        return;
    }
    out.Empty();
    Erro(100, "Endereço IP inválido %s", name != nullptr ? name : "");
}

long Udp::RecvFrom(void* buffer, std::uint32_t n, BString& address, std::uint16_t& port) {
    std::string from;
    const long r = Socket::RecvFrom(handle_.load(), buffer, n, from, port);
    // Errors and empty datagrams both answer 0 and leave address unchanged.
    if (r <= 0) return 0;
    address = from.c_str();
    return r;
}

bool Udp::SendTo(const void* buffer, std::uint32_t n, const char* address, std::uint16_t port) {
    if (!IsValid() || address == nullptr) return false;
    return Socket::SendTo(handle_.load(), buffer, n, address, port) == static_cast<long>(n);
}

bool Udp::GetLocalAddress(BString& out) {
    std::string dotted;
    const bool ok = Socket::HostAddress(dotted);
    out = dotted.empty() ? "127.0.0.1" : dotted.c_str();
    return ok;
}

#include "Drivers/Io/Eth/UdpServer.h"

#include <string>

#include "Platform/Socket.h"
#include "RTOS/Erro.h"

using platform::Socket;

namespace {
constexpr std::uint32_t kMaxSignal = 65535;
}

UdpServer::UdpServer(const char* taskName) : Task(taskName, 0, false) {
    ready_.Create(0, kMaxSignal);
}

UdpServer::~UdpServer() {
    Stop();
    std::vector<std::unique_ptr<UdpClient>> clients;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        clients.swap(clients_);
    }
    clients.clear();
    std::lock_guard<std::mutex> guard(socketLock_);
    for (Handle h : retired_)
        Socket::Close(h);
    retired_.clear();
    Close();
}

int UdpServer::Stop() {
    ready_.Release(true);
    return Task::Stop();
}

bool UdpServer::Open(std::uint16_t port) {
    std::lock_guard<std::mutex> guard(socketLock_);
    const Handle old = Udp::GetHandle();
    if (old != kInvalid) {
        retired_.push_back(old);
        Udp::Release();
    }
    // The old socket is closed by the server's thread, which may be waiting on it now.
    const Handle s = Socket::CreateUdp();
    if (s == kInvalid) {
        Erro(100, "Falha na criação do servidor UDP socket()");
        return false;
    }
    if (!Socket::Bind(s, "", port)) {
        Handle h = s;
        Socket::Close(h);
        Erro(100, "Falha na criação do servidor UDP bind()");
        return false;
    }
    Adopt(s);
    ready_.Post(1);
    return true;
}

std::uint16_t UdpServer::LocalPort() const {
    return Socket::LocalPort(Udp::GetHandle());
}

int UdpServer::OnStart() {
    return ready_.Pend() != 0 ? 1 : 0;
}

int UdpServer::OnQuantum() {
    Handle s;
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        for (Handle h : retired_) {
            if (h != Udp::GetHandle()) Socket::Close(h);
        }
        retired_.clear();
        s = Udp::GetHandle();
    }
    if (s == kInvalid) return kReceiveSliceMs;
    Socket::PollItem item{s, Socket::kReadable, 0};
    if (Socket::Poll(&item, 1, kReceiveSliceMs) <= 0) return 0;
    std::string from;
    std::uint16_t port = 0;
    const long n = Socket::RecvFrom(s, buffer_, kDatagramBytes, from, port);
    if (n <= 0) return 0;
    DropEndedClients();
    const auto bytes = static_cast<std::uint32_t>(n);
    if (PushTo(from.c_str(), bytes, port)) return 0;
    if (CreateClient(from.c_str()) != nullptr) PushTo(from.c_str(), bytes, port);
    return 0;
}

// Under the client lock, so that a client removed by another thread meanwhile is never touched.
bool UdpServer::PushTo(const char* address, std::uint32_t n, std::uint16_t port) {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (const auto& c : clients_) {
        if (c->PeerAddress() == address && !c->HasFinished()) {
            c->SetPeerPort(port);
            c->Push(buffer_, n, port);
            return true;
        }
    }
    return false;
}

void UdpServer::DropEndedClients() {
    std::vector<std::unique_ptr<UdpClient>> ended;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if ((*it)->HasFinished()) {
                ended.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void UdpServer::AddClient(UdpClient* client) {
    if (client == nullptr) return;
    std::lock_guard<std::mutex> guard(clientLock_);
    clients_.emplace(clients_.begin(), client);
}

bool UdpServer::RemoveClient(UdpClient* client) {
    std::unique_ptr<UdpClient> removed;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            if (it->get() == client) {
                removed = std::move(*it);
                clients_.erase(it);
                break;
            }
        }
    }
    return removed != nullptr;
}

std::uint32_t UdpServer::ClientCount() const {
    std::lock_guard<std::mutex> guard(clientLock_);
    return static_cast<std::uint32_t>(clients_.size());
}

UdpClient* UdpServer::FindClient(const char* address) const {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (const auto& c : clients_) {
        if (c->PeerAddress() == address) return c.get();
    }
    return nullptr;
}

/*
 * Runs a task that receives datagrams on one socket and routes each, by source address, to a
 * UdpClient it owns, asking CreateClient when none matches. Open may run on any thread: under the
 * socket lock it builds the new socket and retires the old one, which the task closes in
 * TakeSocket. OnStart waits on ready_ until an Open has posted it, whether it succeeded or failed.
 * Each turn then takes up to kDatagramsPerTurn datagrams and polls the socket and the wake event.
 * Stop sets stopping_ and signals the wake.
 */
#include "Drivers/Io/Eth/UdpServer.h"

#include "Platform/Socket.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"

using platform::Socket;

namespace {
constexpr std::uint32_t kMaxSignal = 65535;
}

UdpServer::UdpServer(const char* taskName, std::uint32_t receiveBufferBytes)
    : Task(taskName, 0, false), retry_(taskName, "UDP"), receiveBufferBytes_(receiveBufferBytes) {
    ready_.Create(0, kMaxSignal);
}

UdpServer::~UdpServer() {
    Stop();
    // Clients are moved out under the lock and destroyed after it, so no client destructor runs
    // while clientLock_ is held.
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
    // Before the task's own request: a thread woken now must not go back to waiting.
    stopping_.store(true);
    retry_.Cancel();
    ready_.Release(true);
    wake_.Signal();
    return Task::Stop();
}

bool UdpServer::Open(std::uint16_t port) {
    std::lock_guard<std::mutex> guard(socketLock_);
    return OpenLocked(port);
}

bool UdpServer::Failed(std::uint16_t port, Handle s, const char* step) {
    // The reason first: closing the socket may change it.
    const std::string reason = Socket::LastErrorText();
    Socket::Close(s);
    if (!stopping_.load()) retry_.Failed(port, step, reason);
    // The thread leaves its wait for the first open, to try again when it is due.
    wake_.Signal();
    ready_.Post(1);
    return false;
}

bool UdpServer::OpenLocked(std::uint16_t port) {
    const Handle old = Udp::GetHandle();
    if (old != kInvalid) {
        // Release leaves the base invalid without closing it, so a failure below leaves no socket
        // and TakeSocket starts retrying.
        retired_.push_back(old);
        Udp::Release();
    }
    // The old socket is closed by the server's thread, which may be waiting on it now.
    Handle s = Socket::CreateUdp();
    if (s == kInvalid) return Failed(port, s, "socket()");
    if (!Socket::Bind(s, "", port) || !Socket::SetNonBlocking(s)) return Failed(port, s, "bind()");
    SizeReceiveBuffer(s);
    Adopt(s);
    retry_.Succeeded(port);
    wake_.Signal();
    // Both outcomes post ready_, so OnStart never waits on an Open that failed.
    ready_.Post(1);
    return true;
}

void UdpServer::SizeReceiveBuffer(Handle s) {
    Socket::SetReceiveBuffer(s, receiveBufferBytes_);
    const std::uint32_t got = Socket::ReceiveBuffer(s);
    // toldSmallBuffer_ keeps this warning to one per server, though every reopen asks for the
    // buffer again.
    if (got >= receiveBufferBytes_ || toldSmallBuffer_) return;
    toldSmallBuffer_ = true;
    LogLine(LogLevel::Warning,
            "%s: buffer de recepção UDP de %u octetos, menos que os %u pedidos (limite do "
            "sistema: %s)",
            GetName().c_str(), got, receiveBufferBytes_, Socket::kReceiveBufferLimit);
}

std::uint16_t UdpServer::LocalPort() const {
    return Socket::LocalPort(Udp::GetHandle());
}

int UdpServer::OnStart() {
    stopping_.store(false);
    return ready_.Pend() != 0 ? 1 : 0;
}

UdpServer::Handle UdpServer::TakeSocket(int& retryMs) {
    std::lock_guard<std::mutex> guard(socketLock_);
    for (Handle h : retired_) {
        if (h != Udp::GetHandle()) Socket::Close(h);
    }
    retired_.clear();
    retryMs = ListenRetry::kNone;
    // With no socket, a due retry (0 ms) opens the port now; if that fails too, the new plan's
    // wait is read so the poll sleeps until the next try.
    if (Udp::GetHandle() == kInvalid) {
        retryMs = retry_.MsUntilNext();
        // A port that could not be opened is tried again once it is due.
        if (retryMs == 0 && OpenLocked(retry_.Port())) {
            retryMs = ListenRetry::kNone;
        } else if (retryMs == 0) {
            retryMs = retry_.MsUntilNext();
        }
    }
    return Udp::GetHandle();
}

int UdpServer::OnQuantum() {
    if (stopping_.load()) return kYield;  // until the task sees its stop request
    int retryMs = ListenRetry::kNone;
    const Handle s = TakeSocket(retryMs);
    // A 0-byte receive still counts toward kDatagramsPerTurn.
    for (int taken = 0; s != kInvalid && taken < kDatagramsPerTurn; ++taken) {
        std::uint16_t port = 0;
        const long n = Socket::RecvFrom(s, buffer_, kDatagramBytes, from_, port);
        // An error (such as a refusal reported for an earlier send) is taken by that call; the
        // poll below tells whether anything else waits.
        if (n < 0) break;
        if (n == 0) continue;
        // Expired clients go first, so a timed-out peer matches none and gets a fresh client.
        DropExpiredClients();
        const auto bytes = static_cast<std::uint32_t>(n);
        // A client that CreateClient registered with AddClient gets this datagram on the second
        // DeliverTo, from the unchanged buffer.
        if (!DeliverTo(from_.c_str(), bytes, port) &&
            CreateClient(from_.c_str(), buffer_, bytes, port) != nullptr)
            DeliverTo(from_.c_str(), bytes, port);
        // Returning 0 skips the poll, so the next turn checks stopping_ and the retired sockets
        // before taking more.
        if (taken + 1 == kDatagramsPerTurn) return 0;  // more may wait: look at the wake first
    }
    Socket::PollItem items[2] = {{wake_.Handle(), Socket::kReadable, 0}, {s, Socket::kReadable, 0}};
    Socket::Poll(items, s == kInvalid ? 1 : 2, retryMs);
    // Left signalled after Stop, the wake makes every later poll return at once until the task
    // stops.
    if (items[0].got != 0 && !stopping_.load()) wake_.Clear();
    return 0;
}

bool UdpServer::DeliverTo(const char* address, std::uint32_t n, std::uint16_t port) {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (const auto& c : clients_) {
        if (c->PeerAddress() == address) {
            // Because this runs under clientLock_, RemoveClient on another thread waits until
            // OnDatagram returns.
            c->Deliver(buffer_, n, port);
            return true;
        }
    }
    return false;
}

void UdpServer::DropExpiredClients() {
    std::vector<std::unique_ptr<UdpClient>> expired;
    const std::uint32_t now = Clock::Tick();
    std::lock_guard<std::mutex> guard(clientLock_);
    for (auto it = clients_.begin(); it != clients_.end();) {
        if ((*it)->HasExpired(now)) {
            // expired outlives the guard, so the dropped clients are destroyed after the lock is
            // released.
            expired.push_back(std::move(*it));
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void UdpServer::AddClient(UdpClient* client) {
    if (client == nullptr) return;
    std::lock_guard<std::mutex> guard(clientLock_);
    // The newest client of an address goes first, so it is the one DeliverTo and FindClient find.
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

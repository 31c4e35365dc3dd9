#include "Drivers/Io/Eth/TcpServer.h"

#include <cerrno>
#include <chrono>

#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

using platform::Socket;

namespace {
constexpr std::uint32_t kMaxSignal = 65535;
// Only when the system could not give a wake event: how often the stop request is looked at.
constexpr int kNoWakeEventPollMs = 200;

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The earlier of two waits (negative: none).
int Sooner(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

}  // namespace

TcpServer::TcpServer(const char* taskName, LoginFront::Protocol* front,
                     LoginFront::Settings settings)
    : Task(taskName, 0, false), retry_(taskName, "TCP") {
    listenReady_.Create(0, kMaxSignal);
    if (front != nullptr) front_ = std::make_unique<LoginFront>(*front, std::move(settings));
}

TcpServer::~TcpServer() {
    Stop();
    StopRetiring();
    std::vector<std::unique_ptr<TcpClient>> clients;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        clients.swap(clients_);
    }
    clients.clear();
    CloseRetired();
    Close();
    listenPort_.store(0);
}

int TcpServer::Stop() {
    stopping_.store(true);
    retry_.Cancel();
    wake_.Signal();
    listenReady_.Release(true);
    const int r = Task::Stop();
    // The thread has ended: nobody else touches the front.
    if (front_) front_->CloseAll();
    return r;
}

bool TcpServer::Open(std::uint16_t port, bool reuseAddress) {
    std::lock_guard<std::mutex> guard(socketLock_);
    return OpenLocked(port, reuseAddress);
}

bool TcpServer::Failed(std::uint16_t port, Handle s, const char* step) {
    // The reason first: closing the socket may change it.
    const std::string reason = Socket::LastErrorText();
    Handle h = s;
    Socket::Close(h);
    if (!stopping_.load()) retry_.Failed(port, step, reason);
    // The thread leaves its wait for the first open, to try again when it is due.
    listenReady_.Post(1);
    wake_.Signal();
    return false;
}

bool TcpServer::OpenLocked(std::uint16_t port, bool reuseAddress) {
    reuseAddress_ = reuseAddress;
    listenPort_.store(0);
    const Handle old = GetHandle();
    if (old != kInvalid) {
        Socket::Shutdown(old);
        retired_.push_back(old);
        Tcp::Release();  // closed by the server's thread, which may be waiting on it now
    }
    const Handle s = Socket::CreateTcp();
    if (s == kInvalid) return Failed(port, s, "socket()");
    if (reuseAddress) Socket::SetReuseAddress(s);
    if (!Socket::Bind(s, "", port)) return Failed(port, s, "bind()");
    if (!Socket::Listen(s, Socket::MaxBacklog())) return Failed(port, s, "listen()");
    // Accepted until nothing waits, without ever blocking the thread.
    Socket::SetNonBlocking(s, true);
    Attach(s);
    retry_.Succeeded(port);
    listenPort_.store(port != 0 ? port : Socket::LocalPort(s));
    listenReady_.Post(1);
    wake_.Signal();
    return true;
}

void TcpServer::CloseRetired() {
    std::lock_guard<std::mutex> guard(socketLock_);
    for (Handle h : retired_)
        Socket::Close(h);
    retired_.clear();
}

int TcpServer::OnStart() {
    return listenReady_.Pend() != 0 ? 1 : 0;
}

int TcpServer::OnQuantum() {
    // The task's own stop request follows; it posts the task's wake semaphore.
    if (stopping_.load()) return kForever;
    Handle listening;
    int retryMs = ListenRetry::kNone;
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        listening = GetHandle();
        if (listening == kInvalid) retryMs = retry_.MsUntilNext();
        // A port that could not be opened is tried again once it is due.
        if (retryMs == 0) {
            OpenLocked(retry_.Port(), reuseAddress_);
            return 0;
        }
    }
    // Without a listening socket (a failed Open) only the wake event and the front are watched,
    // until the next try of the port; without descriptors left, the listening socket waits.
    int waitMs = wake_.IsValid() ? -1 : kNoWakeEventPollMs;
    if (retryMs != ListenRetry::kNone) waitMs = Sooner(waitMs, retryMs);
    const double now = SteadySeconds();
    const bool accepting = listening != kInvalid && now >= noDescriptorUntil_;
    if (listening != kInvalid && !accepting)
        waitMs = Sooner(waitMs, static_cast<int>((noDescriptorUntil_ - now) * 1000.0) + 1);
    if (front_) waitMs = Sooner(waitMs, front_->Expire());
    items_.clear();
    items_.push_back({wake_.Handle(), Socket::kReadable, 0});
    if (accepting) items_.push_back({listening, Socket::kReadable, 0});
    const std::size_t fronted = items_.size();
    if (front_) front_->Watch(items_);
    const int ready = Socket::Poll(items_.data(), items_.size(), waitMs);
    if (items_[0].got != 0) wake_.Clear();
    CloseRetired();
    if (ready <= 0) return 0;
    // The front's connections first: an accept may close one of them for a newcomer.
    if (front_) front_->Serve(items_.data() + fronted, items_.size() - fronted);
    if (!accepting || items_[1].got == 0) return 0;
    {
        std::lock_guard<std::mutex> guard(socketLock_);
        if (GetHandle() != listening) return 0;  // reopened meanwhile
    }
    const int pauseMs = AcceptWaiting(listening);
    if (pauseMs >= 0) noDescriptorUntil_ = SteadySeconds() + pauseMs / 1000.0;
    return 0;
}

int TcpServer::AcceptWaiting(Handle listening) {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        Handle accepted = Socket::Accept(listening, front_ != nullptr);
        if (accepted == kInvalid) {
            const int error = Socket::LastError();
            if (error != EMFILE && error != ENFILE) return -1;  // nothing waits, or it failed
            // No descriptor left: a stranger's place without a login gives its own.
            if (front_ && front_->Shed()) continue;
            LimitedLogLine(GetName() + " no descriptor", LogLevel::Warning,
                           "%s: sem descritores livres, novas conexões esperam %d ms",
                           GetName().c_str(), kNoDescriptorMs);
            return kNoDescriptorMs;
        }
        if (front_) {
            front_->Add(accepted, Socket::PeerAddress(accepted));
        } else if (OnAccept(accepted) == 0) {
            Socket::Close(accepted);
        }
    }
    return -1;
}

void TcpServer::AddClient(TcpClient* client) {
    if (client == nullptr) return;
    std::lock_guard<std::mutex> guard(clientLock_);
    clients_.emplace(clients_.begin(), client);
}

bool TcpServer::RemoveClient(TcpClient* client) {
    if (client == nullptr) return false;
    if (client->ThreadId() != 0 && client->ThreadId() == platform::Thread::CurrentId()) {
        DebugPrintf("TcpServer::RemoveClient recusado na thread do cliente\n");
        return false;
    }
    return Unlink(client) != nullptr;
}

std::unique_ptr<TcpClient> TcpServer::Unlink(TcpClient* client) {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->get() == client) {
            std::unique_ptr<TcpClient> removed = std::move(*it);
            clients_.erase(it);
            return removed;
        }
    }
    return nullptr;
}

bool TcpServer::RetireClient(TcpClient* client, std::function<void()> after) {
    if (client == nullptr) return false;
    std::unique_ptr<TcpClient> removed = Unlink(client);
    if (!removed) return false;
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(retireLock_);
        if (!retireStop_ && (retirer_.Joinable() || retirer_.Start([this] { RunRetiring(); }))) {
            retiring_.push_back({std::move(removed), std::move(after)});
            queued = true;
        }
    }
    if (queued) {
        retireWake_.notify_one();
        return true;
    }
    // No thread to hand it to (the server is going, or none could be made): deleted here.
    removed.reset();
    if (after) after();
    return true;
}

void TcpServer::RunRetiring() {
    std::unique_lock<std::mutex> lock(retireLock_);
    for (;;) {
        retireWake_.wait(lock, [this] { return retireStop_ || !retiring_.empty(); });
        if (retiring_.empty()) break;  // stopping, and nothing left
        Retired r = std::move(retiring_.front());
        retiring_.pop_front();
        retireBusy_ = true;
        lock.unlock();
        r.client.reset();
        if (r.after) r.after();
        lock.lock();
        retireBusy_ = false;
        if (retiring_.empty()) retireDone_.notify_all();
    }
    retireDone_.notify_all();
}

void TcpServer::WaitRetired() {
    std::unique_lock<std::mutex> lock(retireLock_);
    retireDone_.wait(lock, [this] { return retiring_.empty() && !retireBusy_; });
}

void TcpServer::StopRetiring() {
    {
        std::lock_guard<std::mutex> guard(retireLock_);
        retireStop_ = true;
    }
    retireWake_.notify_all();
    retirer_.Join();
}

std::uint32_t TcpServer::RemoveEndedClients() {
    std::vector<std::unique_ptr<TcpClient>> ended;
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
    return static_cast<std::uint32_t>(ended.size());
}

std::uint32_t TcpServer::ClientCount() const {
    std::lock_guard<std::mutex> guard(clientLock_);
    return static_cast<std::uint32_t>(clients_.size());
}

bool TcpServer::HasClient(const TcpClient* client) const {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (const auto& c : clients_) {
        if (c.get() == client) return true;
    }
    return false;
}

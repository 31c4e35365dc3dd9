/*
 * Runs one connection's receive loop as a Task: OnStart makes an outgoing connection when needed,
 * then each OnQuantum turn hands preloaded or received bytes to OnBytes until the connection ends.
 * Sends from any thread go through sendLock_, a semaphore holding one token. An outgoing client
 * starts without the token and gets it only when Connect finishes, so an earlier Send waits and
 * retries. connectSignal_ is posted once so OnStart's wait returns at once, and Stop releases it
 * so a waiting OnStart gives up. connected_ is set by Connect and cleared when the receive loop
 * ends.
 */
#include "Drivers/Io/Eth/TcpClient.h"

#include <cctype>
#include <string>
#include <utility>

#include "Platform/Thread.h"
#include "RTOS/Erro.h"

using platform::Socket;

namespace {
constexpr std::uint32_t kMaxSignal = 65535;
constexpr int kConnectPollMs = 100;
}  // namespace

TcpClient::TcpClient(Handle accepted) : Task("Cliente TCP", 3, false), Tcp(accepted) {
    connected_.store(IsValid());
    // An accepted socket is already connected, so the send token is there from the start.
    sendLock_.Create(1, kMaxSignal);
    SetDelay(false);
    SetKeepAlive(true);
}

TcpClient::TcpClient(const char* host, std::uint16_t port)
    : Task("Cliente TCP", 0, false), port_(port), outgoing_(true) {
    sendLock_.Create(0, kMaxSignal);
    connectSignal_.Create(0, kMaxSignal);
    if (host != nullptr && std::isalpha(static_cast<unsigned char>(host[0]))) {
        Tcp::ResolveName(host, host_);
    } else if (host != nullptr) {
        host_ = host;
    }
    connectSignal_.Post(1);
}

TcpClient::~TcpClient() {
    connected_.store(false);
    // connected_ is cleared first so senders on other threads stop retrying, and both semaphores
    // are released so their waits return.
    sendLock_.Release(true);
    connectSignal_.Release(true);
    Stop();
    Close();
}

int TcpClient::Stop() {
    connectSignal_.Release(true);
    Shutdown();
    return Task::Stop();
}

bool TcpClient::Connect() {
    if (host_.IsEmpty()) return false;
    // Non-blocking, so the wait for the connect can be bounded by kConnectTimeoutMs and abandoned
    // on a stop request.
    const bool ok = Create() && Socket::SetNonBlocking(GetHandle(), true) && [this] {
        switch (Socket::Connect(GetHandle(), host_.c_str(), port_)) {
            case Socket::ConnectResult::kConnected:
                return true;
            case Socket::ConnectResult::kFailed:
                return false;
            case Socket::ConnectResult::kInProgress:
                break;
        }
        // With 10000 ms and 100 ms polls, at most 100 polls before giving up.
        for (std::uint32_t waited = 0; waited < kConnectTimeoutMs && !StopRequested();
             waited += kConnectPollMs) {
            Socket::PollItem item{GetHandle(), Socket::kWritable, 0};
            if (Socket::Poll(&item, 1, kConnectPollMs) > 0) {
                // Writable means the connect has finished; its pending error tells whether it
                // succeeded.
                return Socket::ConnectError(GetHandle()) == 0;
            }
        }
        return false;
    }();
    // Blocking again, so Recv in OnQuantum waits for data.
    if (IsValid()) Socket::SetNonBlocking(GetHandle(), false);
    // The token is posted even after a failure; Send still refuses because connected_ stays false.
    sendLock_.Post(1);
    connected_.store(ok);
    return ok;
}

bool TcpClient::Send(const void* buffer, std::uint32_t n) {
    if (!connected_.load()) return false;
    for (int i = 0; i < kSendTries; ++i) {
        // Each wait is 5 ms; after 200 failed waits, about one second, the send is reported as an
        // error.
        if (sendLock_.Pend(kSendTryMs) == 0) {
            if (!sendLock_.IsValid() || !connected_.load()) return false;
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        std::uint32_t sent = 0;
        while (sent < n) {
            // Pieces stay within Tcp::Send's 16-bit count: 70000 bytes go as 65535, then 4465.
            const std::uint32_t piece = n - sent > 0xFFFF ? 0xFFFF : n - sent;
            const long r = Tcp::Send(bytes + sent, static_cast<std::uint16_t>(piece));
            sent += static_cast<std::uint32_t>(r);
            // A short piece ends the loop, and the token is still posted back below.
            if (r != static_cast<long>(piece)) break;
        }
        sendLock_.Post(1);
        return sent == n;
    }
    Erro(1, "Não foi possível enviar pacote tcp");
    return false;
}

int TcpClient::OnStart() {
    threadId_.store(platform::Thread::CurrentId());
    if (outgoing_) {
        // A released signal (Stop) answers 0, and the task ends without connecting.
        if (connectSignal_.Pend() == 0) return 0;
        Connect();
    }
    return 1;
}

void TcpClient::OnBytes(const std::uint8_t* data, std::size_t count) {
    // The flag is checked before each byte, so the bytes after an EndReading call are dropped.
    for (std::size_t i = 0; i < count && !endReading_.load(); ++i)
        OnByte(data[i]);
}

int TcpClient::OnQuantum() {
    if (endReading_.load()) return kEnd;
    if (!preloaded_.empty()) {
        std::vector<std::uint8_t> bytes;
        // The swap empties preloaded_, so those bytes are handed on only once.
        bytes.swap(preloaded_);
        OnBytes(bytes.data(), bytes.size());
        return kYield;
    }
    const long r = Recv(buffer_, kReceiveBytes);
    // A socket closed under the reader ends the loop without OnDisconnect.
    if (!IsValid()) return kEnd;
    if (r > 0 && r <= static_cast<long>(kReceiveBytes)) {
        OnBytes(buffer_, static_cast<std::size_t>(r));
        return kYield;
    }
    // A would-block result keeps the loop going.
    if (r == Socket::kWouldBlock) return kYield;
    // Any other result, such as 0 from a peer that closed or an error, marks the client
    // disconnected and calls OnDisconnect once.
    connected_.store(false);
    OnDisconnect();
    return kEnd;
}

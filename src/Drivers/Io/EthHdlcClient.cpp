/*
 * Bridge client over TCP with the HDLC-like framer. StartLink, under the link lock, connects the
 * socket once per client and starts the framer's tasks, then tries a login; Stop marks the client
 * stopping and closes the framer under the same lock. Connection failures are logged through a
 * process-wide record shared by every client, since a failed link is replaced by a new client.
 */
#include "Drivers/Io/EthHdlcClient.h"

#include <cctype>
#include <mutex>
#include <string>

#include "Drivers/Io/PonteServer.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"

using platform::Socket;

EthHdlcClient::EthHdlcClient(std::uint16_t id, PonteServer& server, const char* hostName,
                             std::uint16_t port)
    : PonteClient(id, server),
      EthHdlcFramer(hostName, port),
      hostName_(hostName != nullptr ? hostName : ""),
      port_(port) {}

EthHdlcClient::~EthHdlcClient() {
    DebugPrintf("Destruindo EthHdlcClient \n");
    CloseFramer();
    Close();
    DebugPrintf("EthHdlcClient Destruida \n");
}

bool EthHdlcClient::IsUnconfiguredHost(const std::string& host) {
    // An empty host or either of these two addresses counts as unconfigured; EthClient uses the
    // same test.
    return host.empty() || host == "127.0.0.0" || host == "0.0.0.0";
}

bool EthHdlcClient::SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    return EthHdlcFramer::Send(code, words, count);
}

void EthHdlcClient::Reset() {
    PonteClient::Reset();
}

int EthHdlcClient::Stop() {
    MarkStopping();
    {
        // Closing under LinkLock keeps this from running while StartLink is opening the socket or
        // starting the framer.
        std::lock_guard<std::mutex> guard(LinkLock());
        CloseFramer();
    }
    PonteClient::Stop();
    return 1;
}

namespace {

// A connection that keeps failing is said once and then counted: the link makes a new client
// after every failure, so the count lives here, not in the client.
struct FailedOpens {
    std::mutex mutex;
    std::string last;
    unsigned repeats = 0;
};

FailedOpens& Failures() {
    static FailedOpens failures;
    return failures;
}

void OpenFailed(const std::string& why) {
    FailedOpens& f = Failures();
    std::lock_guard<std::mutex> guard(f.mutex);
    // A repeat of the last reason is only counted: three failures with one reason log once and
    // leave repeats at 2.
    if (why == f.last) {
        ++f.repeats;
        return;
    }
    f.last = why;
    f.repeats = 0;
    LogLine(LogLevel::Notice, "OpenTcp: %s; novas tentativas sem repetir esta linha", why.c_str());
}

void OpenSucceeded(const std::string& to) {
    FailedOpens& f = Failures();
    std::lock_guard<std::mutex> guard(f.mutex);
    // Nothing is logged when the last open did not fail; otherwise repeats + 1 is the number of
    // failed tries since the reason last changed.
    if (f.last.empty()) return;
    LogLine(LogLevel::Notice, "OpenTcp: conectado a %s depois de %u tentativas", to.c_str(),
            f.repeats + 1);
    f.last.clear();
    f.repeats = 0;
}

}  // namespace

bool EthHdlcClient::OpenTcp() {
    if (IsUnconfiguredHost(hostName_)) {
        OpenFailed("nenhum host configurado");
        return false;
    }
    std::string dotted = hostName_;
    // A host that starts with a letter is looked up; anything else is used as dotted text as it
    // stands.
    if (std::isalpha(static_cast<unsigned char>(hostName_[0]))) {
        if (!Socket::ResolveName(hostName_, dotted)) {
            OpenFailed("o nome " + hostName_ + " não foi resolvido");
            return false;
        }
    }
    Close();
    if (!Create()) return false;
    DebugPrintf("OpenTcp Connect %s : %d\n", dotted.c_str(), port_);
    // Connected without blocking, in slices, so that a stop does not wait for the system's
    // connect time-out.
    bool ok = Socket::SetNonBlocking(GetHandle(), true);
    if (ok) {
        switch (Socket::Connect(GetHandle(), dotted, port_)) {
            case Socket::ConnectResult::kConnected:
                break;
            case Socket::ConnectResult::kFailed:
                ok = false;
                break;
            case Socket::ConnectResult::kInProgress: {
                ok = false;
                // Writability is polled in slices of kConnectPollMs up to kConnectTimeoutMs,
                // leaving early once Stopping. A writable socket counts as connected only if
                // ConnectError reads 0, and a loop that runs out leaves ok false.
                for (std::uint32_t waited = 0; waited < kConnectTimeoutMs && !Stopping();
                     waited += kConnectPollMs) {
                    Socket::PollItem item{GetHandle(), Socket::kWritable, 0};
                    if (Socket::Poll(&item, 1, kConnectPollMs) > 0) {
                        ok = Socket::ConnectError(GetHandle()) == 0;
                        break;
                    }
                }
                break;
            }
        }
    }
    // Blocking mode is restored once connected; a failure here also counts as no connection.
    if (ok) ok = Socket::SetNonBlocking(GetHandle(), false);
    if (!ok) {
        DebugPrintf("OpenTcp Not Connect\n");
        OpenFailed("sem conexão com " + dotted + ":" + std::to_string(port_));
        Close();
        return false;
    }
    SetDelay(false);
    DebugPrintf("OpenTcp Connected\n");
    OpenSucceeded(dotted + ":" + std::to_string(port_));
    return true;
}

void EthHdlcClient::StartLink() {
    Server().Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
    Server().Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    Server().Publish(Trap::TRAP_STATE, Trap::STATE_STARTING);
    {
        // A stop marks the client stopping before it takes the lock, so a connect under way
        // gives up within one poll slice.
        std::lock_guard<std::mutex> guard(LinkLock());
        if (Stopping()) return;
        // tasksStarted_ makes the connect and framer start happen once per client; later starts
        // only try a login.
        if (!tasksStarted_) {
            if (!OpenTcp()) {
                Server().Publish(Trap::TRAP_ERROR, Trap::LINK_ERR_TCP_CONNECT);
                return;
            }
            tasksStarted_ = true;
            EthHdlcFramer::Start();
        }
    }
    // The login runs outside LinkLock, so a Stop is not held up by it.
    TryLogin();
}

void EthHdlcClient::OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                                  std::uint16_t count) {
    PonteClient::OnLinkMessage(code, words, count);
}

void EthHdlcClient::OnLinkLost(const char* cause) {
    PonteClient::OnLinkLost(cause);
}

void EthHdlcClient::OnLinkSync() {
    // A sync counts as a connection only before login; on a logged-in link it does nothing.
    if (!IsLoggedIn()) OnConnected();
}

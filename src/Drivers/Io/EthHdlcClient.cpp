#include "Drivers/Io/EthHdlcClient.h"

#include <cctype>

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
        std::lock_guard<std::mutex> guard(LinkLock());
        CloseFramer();
    }
    PonteClient::Stop();
    return 1;
}

bool EthHdlcClient::OpenTcp() {
    if (IsUnconfiguredHost(hostName_)) {
        TracerPrintf("OpenTcp: nenhum host configurado");
        return false;
    }
    std::string dotted = hostName_;
    if (std::isalpha(static_cast<unsigned char>(hostName_[0]))) {
        if (!Socket::ResolveName(hostName_, dotted)) {
            DebugPrintf("TCP: Não resolveu o nome\n");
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
    if (ok) ok = Socket::SetNonBlocking(GetHandle(), false);
    if (!ok) {
        DebugPrintf("OpenTcp Not Connect\n");
        Close();
        return false;
    }
    SetDelay(false);
    DebugPrintf("OpenTcp Connected\n");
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
        if (!tasksStarted_) {
            if (!OpenTcp()) {
                Server().Publish(Trap::TRAP_ERROR, Trap::LINK_ERR_TCP_CONNECT);
                return;
            }
            tasksStarted_ = true;
            EthHdlcFramer::Start();
        }
    }
    TryLogin();
}

void EthHdlcClient::OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                                  std::uint16_t count) {
    PonteClient::OnLinkMessage(code, words, count);
}

void EthHdlcClient::OnLinkLost() {
    PonteClient::OnLinkLost();
}

void EthHdlcClient::OnLinkSync() {
    if (!IsLoggedIn()) OnConnected();
}

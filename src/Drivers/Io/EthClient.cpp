/*
 * Joins a bridge client to a TCP framer: frames the client sends go out through EthFramer, and
 * frames and disconnects from the TCP task's thread go back to PonteClient. A host that is missing
 * or unconfigured is passed on empty, and StartLink then only reports a connect error instead of
 * logging in.
 */
#include "Drivers/Io/EthClient.h"

#include "Drivers/Io/EthHdlcClient.h"
#include "Drivers/Io/PonteServer.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// An unconfigured host goes to the TCP task as no host at all, so it connects nowhere.
const char* Configured(const char* host) {
    return host != nullptr && !EthHdlcClient::IsUnconfiguredHost(host) ? host : "";
}

}  // namespace

EthClient::EthClient(std::uint16_t id, PonteServer& server, const char* hostName,
                     std::uint16_t port)
    : PonteClient(id, server),
      EthFramer(Configured(hostName), port),
      configured_(Configured(hostName)[0] != '\0') {}

EthClient::~EthClient() {
    EthClient::Stop();
}

bool EthClient::SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    return EthFramer::Send(code, words, count);
}

void EthClient::Reset() {
    PonteClient::Reset();
}

int EthClient::Stop() {
    // The client is marked stopping before either part stops, and the TCP task is stopped last;
    // its result is the one returned.
    MarkStopping();
    PonteClient::Stop();
    return TcpClient::Stop();
}

void EthClient::OnAttached() {
    TcpClient::Start();
}

void EthClient::StartLink() {
    if (!configured_) {
        Server().Publish(Trap::TRAP_ERROR, Trap::LINK_ERR_TCP_CONNECT);
        return;
    }
    TryLogin();
}

void EthClient::OnFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    PonteClient::OnLinkMessage(code, words, count);
}

void EthClient::OnDisconnect() {
    PonteClient::OnLinkLost("conexão TCP com a central encerrada");
}

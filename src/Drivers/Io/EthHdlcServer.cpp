/*
 * Sets up the HDLC-framed TCP bridge link on top of EthServer. The default block holds the HDLC
 * default port and a host text that names no host. Each client is built from the port and host
 * read back from the current link block, and registration uses this server's own timeout, retry
 * and delay.
 */
#include "Drivers/Io/EthHdlcServer.h"

#include <string>

#include "Drivers/Io/EthHdlcClient.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr const char* kName = "Com Ponte EthHdlc";
constexpr const char* kDefaultHost = "127.0.0.0";
}  // namespace

EthHdlcServer::EthHdlcServer(std::uint16_t id) : EthServer(id, kName) {}

EthHdlcServer::~EthHdlcServer() = default;

std::vector<std::uint16_t> EthHdlcServer::GetDefaultLinkConfig() {
    return MakeLinkBlock(Porta::PONTE_ETHHDLC_DEFAULT, kDefaultHost, kLinkWords);
}

std::unique_ptr<PonteClient> EthHdlcServer::CreateClient(std::uint16_t id) {
    std::uint16_t port = 0;
    std::string host;
    ReadLinkBlock(LinkBlock(), port, host);
    return std::make_unique<EthHdlcClient>(id, *this, host.c_str(), port);
}

void EthHdlcServer::ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                                       std::uint32_t& delayMs) const {
    timeoutMs = kClientTimeoutMs;
    retryMs = kClientRetryMs;
    delayMs = kClientDelayMs;
}

void EthHdlcServer::ResetClient() {
    // Its callers check that the link is enabled.
    RecreateClient();
}

// Unlike the base server, which acts only once a client has started, any change while the link is
// enabled replaces the client.
void EthHdlcServer::OnLinkConfigChanged() {
    if (Enabled()) ResetClient();
}

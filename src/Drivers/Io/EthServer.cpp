/*
 * Runs the server side of the plain TCP bridge link. It packs and unpacks the {port; host text}
 * link block and builds an EthClient from the block's current contents. It replaces that client
 * when the configuration changes or a reset is asked for. Replacing it stops the state, keeps the
 * old client's id (or allocates one when there is no client), drops the old client and makes the
 * new one after the shared recreate delay.
 */
#include "Drivers/Io/EthServer.h"

#include "Drivers/Io/EthClient.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Vocabulario.h"

namespace {
constexpr const char* kName = "Com Ponte Eth";
constexpr const char* kDefaultHost = "127.0.0.1";
}  // namespace

EthServer::EthServer(std::uint16_t id) : PonteServer(id, kName, ParamKey::PARAM_IP_PORTA) {}

EthServer::EthServer(std::uint16_t id, const char* name)
    : PonteServer(id, name, ParamKey::PARAM_IP_PORTA) {}

EthServer::~EthServer() = default;

void EthServer::ReadLinkBlock(const std::vector<std::uint16_t>& block, std::uint16_t& port,
                              std::string& host) {
    // An empty block gives port 0 and an empty host.
    port = block.empty() ? 0 : block[0];
    host.clear();
    for (std::size_t i = 1; i < block.size(); ++i) {
        // The text is packed two characters per word, low byte first. For example, {61070, 0x3231,
        // 0x0037} reads as port 61070 and host "127", stopping at the zero high byte.
        const char low = static_cast<char>(block[i] & 0xFF);
        if (low == '\0') return;
        host += low;
        const char high = static_cast<char>(block[i] >> 8);
        if (high == '\0') return;
        host += high;
    }
}

std::vector<std::uint16_t> EthServer::MakeLinkBlock(std::uint16_t port, const char* host,
                                                    std::uint16_t words) {
    std::vector<std::uint16_t> out(words, 0);
    if (words == 0) return out;
    out[0] = port;
    // The text stays zero-terminated inside the block.
    const std::size_t maxChars = 2u * (words - 1u) - 1u;
    for (std::size_t i = 0; host != nullptr && host[i] != '\0' && i < maxChars; ++i) {
        const auto b = static_cast<std::uint16_t>(static_cast<unsigned char>(host[i]));
        out[1 + i / 2] |= static_cast<std::uint16_t>(i % 2 == 0 ? b : b << 8);
    }
    return out;
}

std::vector<std::uint16_t> EthServer::GetDefaultLinkConfig() {
    return MakeLinkBlock(Porta::PONTE_ETH_DEFAULT, kDefaultHost, kLinkWords);
}

std::unique_ptr<PonteClient> EthServer::CreateClient(std::uint16_t id) {
    std::uint16_t port = 0;
    std::string host;
    ReadLinkBlock(LinkBlock(), port, host);
    return std::make_unique<EthClient>(id, *this, host.c_str(), port);
}

void EthServer::ClientRegistration(std::uint32_t& timeoutMs, std::uint32_t& retryMs,
                                   std::uint32_t& delayMs) const {
    timeoutMs = kClientTimeoutMs;
    retryMs = kClientRetryMs;
    delayMs = kClientDelayMs;
}

void EthServer::RecreateClient() {
    SetState(Trap::STATE_STOPPED);
    // The replacement keeps the old client's id, so a reset does not change the id the client
    // registers under.
    const std::uint16_t id = client_ ? client_->GetId() : ControleDeId::AllocId();
    DropClient(true);
    MakeClient(id, recreateDelayMs_.load());
}

void EthServer::ResetClient() {
    if (!Enabled()) return;
    RecreateClient();
}

void EthServer::OnLinkConfigChanged() {
    // Only a started client is replaced, and the ResetClient it calls still does nothing while the
    // link is disabled.
    if (ClientStarted()) ResetClient();
}

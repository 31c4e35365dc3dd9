/*
 * Runs the SNMP agent over UDP. Its stored parameters (port, tool accounts, trap destinations,
 * trap community) are applied by OnMemoriaChanged as they change. A datagram from an unknown
 * address goes through CreateClientFor, where Admit checks hold-offs, decoding, PDU type and
 * community; then CreateClient makes an SnmpClient and its SnmpFramer on udp_, and trap
 * destinations skip Admit. clients_ is guarded by clientLock_ and accounts, destinations and trap
 * community by accountLock_, taken in that order when both are held. Two LoginGuards hold off
 * addresses with wrong communities or logins, and authenticationFailure traps are limited per
 * destination.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Snmp/SnmpAgentAddress.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "Util/LogLimiter.h"
#include "Util/SiteGlobals.h"

namespace {

constexpr const char* kClientRouterName = "SnmpServerClient";

// A dotted IPv4 address of four decimal numbers up to 255.
bool IsDottedAddress(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        int value = 0;
        std::size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        if (i == text.size()) break;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
    return parts == 4 && text.back() != '.';
}

// A text kept in words, two bytes to a word, the low byte first, up to its NUL.
std::string WordsText(const std::uint16_t* data, std::uint32_t words, std::uint32_t maxBytes) {
    std::string text;
    // Reads at most maxBytes bytes and never past the given words; example: the word 0x4241 gives
    // "AB", and 0x0041 gives "A" and stops.
    for (std::uint32_t i = 0; data != nullptr && i < maxBytes && i / 2 < words; ++i) {
        const std::uint16_t w = data[i / 2];
        const char c = static_cast<char>((i % 2) == 0 ? (w & 0xFF) : (w >> 8));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

std::vector<std::uint16_t> TextWords(const std::string& text, std::uint32_t words) {
    // Packs two bytes into each word, low byte first, into exactly `words` zero-filled words,
    // cutting longer text. Example: "abc" in 2 words gives {0x6261, 0x0063}.
    std::vector<std::uint16_t> out(words, 0);
    for (std::size_t i = 0; i < text.size() && i < words * 2u; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        out[i / 2] |= static_cast<std::uint16_t>((i % 2) == 0 ? byte : byte << 8);
    }
    return out;
}

}  // namespace

SnmpServer::SnmpServer(std::uint16_t id, Bridge* host)
    : AplicacaoConectadaPabx(id, host), udp_(*this) {
    // The holds of the console's other servers: 1 s, doubling up to 30 s. No budget across
    // addresses: a datagram's source costs nothing to forge, so no source may spend what the
    // others then meet; a guess is only of use to a source that reads the answer, and the hold
    // per address bounds those.
    LoginGuard::Policy policy;
    policy.holdOff.freeFailures = kFreeFailures;
    policy.holdOff.firstHold = kFirstHoldSeconds;
    policy.holdOff.maxHold = kMaxHoldSeconds;
    policy.budget = 0;
    policy.holdKnown = true;
    loginGuard_.SetPolicy(policy);
    // Wrong communities in the name of a manager in good standing hold nothing.
    policy.holdKnown = false;
    communityGuard_.SetPolicy(policy);
    // Both guards get their standing files under the site directory, read at the hold-off clock's
    // current time.
    const std::string standing = SiteGlobals::SiteDirectory() + GoodStanding::kDirectory;
    communityGuard_.Keep(standing + kCommunityStandingFile, HoldOffNow());
    loginGuard_.Keep(standing + kLoginStandingFile, HoldOffNow());
    AddMemoria(ParamKey::PARAM_TRAP_COMUNIDADE, comunidade_);
    AddMemoria(ParamKey::PARAM_TRAP_DESTINOS, destinos_);
    AddMemoria(ParamKey::PARAM_CONTAS, contas_);
    AddMemoria(ParamKey::PARAM_PORTA, porta_);
    // The server starts out stopped; it becomes running only when the port parameter opens the
    // socket.
    SetState(kStateStopped);
    RegisterStartup(kStartupWaitMs, 0xFFFFFFFFu, 0);
    udp_.Start();
}

SnmpServer::~SnmpServer() {
    // kStateGone first makes PublishClientList do nothing while the clients are torn down.
    SetState(kStateGone);
    udp_.Stop();
    std::vector<std::unique_ptr<SnmpClient>> clients;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        // The list is swapped out under the lock and the clients are destroyed outside it. As in
        // RemoveClient, the framer goes first, the host is cleared before destruction and the id
        // is freed last.
        clients.swap(clients_);
    }
    for (auto& c : clients) {
        if (c->Framer() != nullptr) udp_.RemoveClient(c->Framer());
        c->SetFramer(nullptr);
        const std::uint16_t id = c->GetId();
        c->SetHost(nullptr);
        c.reset();
        ControleDeId::FreeId(id);
    }
    if (clientRouter_ != nullptr) clientRouter_->Stop();
    clientRouter_.reset();
    SetHost(nullptr);
}

void SnmpServer::SetState(std::uint16_t state) {
    state_ = state;
    // Every state change is also sent as a trap, repeats of the same state included.
    SendTrapValue(Trap::TRAP_STATE, state);
}

std::string SnmpServer::MibDirectory() const {
    return SiteGlobals::MibDirectory();
}

std::string SnmpServer::MibTrapDirectory() const {
    return SiteGlobals::MibTrapDirectory();
}

bool SnmpServer::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    // Defaults for a parameter never stored: the standard SNMP port, no accounts, and the default
    // trap community packed into kCommunityWords. The trap destinations have none, so false.
    if (bloco == ParamKey::PARAM_PORTA) {
        out = {Porta::SNMP};
        return true;
    }
    if (bloco == ParamKey::PARAM_CONTAS) {
        out.clear();
        return true;
    }
    if (bloco == ParamKey::PARAM_TRAP_COMUNIDADE) {
        out = TextWords(kDefaultTrapCommunity, kCommunityWords);
        return true;
    }
    return false;
}

void SnmpServer::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                  std::uint16_t words) {
    if (bloco == ParamKey::PARAM_PORTA) {
        // An absent or empty value falls back to the standard port; when it cannot be opened the
        // state stays as it was.
        const std::uint16_t port = (data != nullptr && words > 0) ? data[0] : Porta::SNMP;
        if (!udp_.Open(port)) return;
        SnmpAgentAddress::Refresh();
        SetState(kStateRunning);
        return;
    }
    if (bloco == ParamKey::PARAM_CONTAS) {
        {
            std::lock_guard<std::mutex> guard(accountLock_);
            // The accounts are replaced under accountLock_, which is released before clientLock_
            // is taken; each client's trace flag is then reset from its address's account outside
            // both locks.
            accounts_ = ToolAccount::List(data, words);
        }
        std::vector<SnmpClient*> clients;
        {
            std::lock_guard<std::mutex> guard(clientLock_);
            for (auto& c : clients_)
                clients.push_back(c.get());
        }
        for (SnmpClient* c : clients)
            c->SetTrace(GetAccountFlag(c->Address()));
        return;
    }
    if (bloco == ParamKey::PARAM_TRAP_DESTINOS) {
        std::vector<Destination> list;
        // Each record is kDestinationWords words: the port in its first word, then the address,
        // low byte first, in kDestinationAddressBytes bytes; a partial record at the end is
        // ignored.
        for (std::uint32_t r = 0; data != nullptr && r + kDestinationWords <= words;
             r += kDestinationWords) {
            char text[kDestinationAddressBytes + 1] = {};
            for (std::uint32_t i = 0; i < kDestinationAddressBytes; ++i) {
                const std::uint16_t w = data[r + 1 + i / 2];
                text[i] = static_cast<char>((i % 2) == 0 ? (w & 0xFF) : (w >> 8));
            }
            // strnlen stops at the first NUL or at the field's size, so an address filling every
            // byte is still bounded.
            const std::string address(text, ::strnlen(text, kDestinationAddressBytes));
            if (!IsDottedAddress(address)) {
                Erro(1, "Endereço de trap SNMP inválido");
                continue;
            }
            list.push_back({address, data[r]});
        }
        {
            std::lock_guard<std::mutex> guard(accountLock_);
            destinations_ = list;
        }
        // Each valid destination then gets a client without idle timeout, or an existing peer
        // client is turned into one.
        for (const Destination& d : list)
            CreateClient(d.address);
        return;
    }
    if (bloco == ParamKey::PARAM_TRAP_COMUNIDADE) {
        // Up to the NUL; a text that fills all 20 bytes has none.
        const std::string text = WordsText(data, words, kCommunityWords * 2);
        std::lock_guard<std::mutex> guard(accountLock_);
        trapCommunity_ = text;
    }
}

std::string SnmpServer::TrapCommunity() const {
    std::lock_guard<std::mutex> guard(accountLock_);
    return trapCommunity_;
}

SnmpFramer* SnmpServer::CreateClient(const std::string& address) {
    std::lock_guard<std::mutex> guard(clientLock_);
    std::uint16_t trapPort = Porta::SNMP_TRAP;
    // A destination gets its record's trap port and no idle timeout; any other peer gets the
    // standard trap port and kPeerIdleMs.
    std::uint32_t idle = kPeerIdleMs;
    {
        std::lock_guard<std::mutex> accounts(accountLock_);
        for (const Destination& d : destinations_) {
            if (d.address == address) {
                trapPort = d.port;
                idle = UdpClient::kNoIdleTimeout;
                break;
            }
        }
    }
    const bool destination = idle == UdpClient::kNoIdleTimeout;
    std::size_t peers = 0;
    for (auto& c : clients_) {
        if (c->Address() == address) {
            // A peer that has become a trap destination keeps its client, with the record's port.
            if (destination) c->MakeDestination(trapPort);
            return c->Framer();
        }
        // Only non-destination clients count toward kMaxPeers, and a destination is never turned
        // away by that limit.
        if (!c->IsDestination()) ++peers;
    }
    if (!destination && peers >= kMaxPeers) {
        RepeatableLogLine("SNMP gerentes demais", LogLevel::Notice,
                          "SNMP: datagrama de %s descartado (%zu gerentes ativos)", address.c_str(),
                          peers);
        return nullptr;
    }
    const std::uint16_t id = ControleDeId::AllocId();
    // Both 0 and kNoId mean no id was free, and the datagram is dropped.
    if (id == 0 || id == Objeto::kNoId) {
        RepeatableLogLine("SNMP sem id livre", LogLevel::Warning,
                          "SNMP: datagrama de %s descartado (sem id livre)", address.c_str());
        return nullptr;
    }
    // The router shared by all clients is made and started with the first client.
    if (clientRouter_ == nullptr) {
        clientRouter_ = std::make_unique<Router>(kClientRouterName);
        clientRouter_->Start();
    }
    auto client =
        std::make_unique<SnmpClient>(id, *this, clientRouter_.get(), address, trapPort, idle);
    client->SetTrace(GetAccountFlag(address));
    auto* framer = new SnmpFramer(address.c_str(), &udp_, *client);
    client->SetFramer(framer);
    udp_.AddClient(framer);
    clients_.push_back(std::move(client));
    return framer;
}

bool SnmpServer::IsDestination(const std::string& address) const {
    std::lock_guard<std::mutex> guard(accountLock_);
    for (const Destination& d : destinations_) {
        if (d.address == address) return true;
    }
    return false;
}

SnmpFramer* SnmpServer::CreateClientFor(const std::string& address, const std::uint8_t* data,
                                        std::uint32_t n) {
    // Trap destinations are neither held off nor checked.
    if (IsDestination(address)) return CreateClient(address);
    const std::uint8_t* contents = nullptr;
    std::uint32_t length = 0;
    if (!SnmpFramer::Locate(address.c_str(), data, n, contents, length)) return nullptr;
    // The client decodes the request again when it gets the datagram: once per new peer.
    if (Admit(address, contents, length) == nullptr) return nullptr;
    return CreateClient(address);
}

std::unique_ptr<SnmpMessage> SnmpServer::Admit(const std::string& address,
                                               const std::uint8_t* contents, std::uint32_t length) {
    // The hold-off is asked before decoding, so a held address costs no BER decode.
    if (HeldOff(address)) return nullptr;
    std::uint16_t error = 0;
    std::unique_ptr<SnmpMessage> message = SnmpMessage::FromContents(contents, length, &error);
    if (message == nullptr) {
        DebugPrintf("SNMP: mensagem de %s recusada (%s)\n", address.c_str(),
                    BER_Error::Describe(error));
        return nullptr;
    }
    const std::uint32_t type = message->pdu.Type();
    if (type != SnmpPdu::kGetRequest && type != SnmpPdu::kGetNextRequest &&
        type != SnmpPdu::kSetRequest) {
        DebugPrintf("SNMP: PDU tipo %u de %s ignorada\n", type, address.c_str());
        return nullptr;
    }
    const std::string community = message->community.Octets();
    // Only a community that matches a known account's user is accepted. A refusal counts against
    // the address in communityGuard_ and sends an authenticationFailure trap.
    if (!FindAccount(community)) {
        CommunityRefused(address, community);
        return nullptr;
    }
    CommunityAccepted(address);
    // Only a Set can carry a login, so only a Set is checked against loginGuard_.
    if (message->pdu.Type() == SnmpPdu::kSetRequest && LoginHeldOff(address, *message))
        return nullptr;
    return message;
}

std::size_t SnmpServer::ClientCount() const {
    std::lock_guard<std::mutex> guard(clientLock_);
    return clients_.size();
}

SnmpClient* SnmpServer::FindClient(const std::string& address) const {
    std::lock_guard<std::mutex> guard(clientLock_);
    for (const auto& c : clients_) {
        if (c->Address() == address) return c.get();
    }
    return nullptr;
}

void SnmpServer::PublishClientList() {
    if (state_ == kStateGone) return;
    std::vector<std::uint16_t> list;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        for (const auto& c : clients_) {
            // Each record is the client's id followed by its address, low byte first, cut to
            // kClientListAddressBytes - 1 bytes so that the zeroed last byte ends it.
            std::uint16_t record[kClientListWords] = {};
            record[0] = c->GetId();
            const std::string& a = c->Address();
            for (std::size_t i = 0; i < a.size() && i < kClientListAddressBytes - 1; ++i) {
                const auto byte = static_cast<std::uint8_t>(a[i]);
                record[1 + i / 2] |= static_cast<std::uint16_t>((i % 2) == 0 ? byte : byte << 8);
            }
            list.insert(list.end(), record, record + kClientListWords);
        }
    }
    SendTrap(Trap::TRAP_CLIENT_LIST, list.data(), static_cast<std::uint16_t>(list.size()));
}

std::uint16_t SnmpServer::DisconnectClient(std::uint16_t id) {
    std::unique_ptr<SnmpClient> removed;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        for (auto it = clients_.begin(); it != clients_.end(); ++it) {
            if ((*it)->GetId() == id) {
                removed = std::move(*it);
                clients_.erase(it);
                break;
            }
        }
    }
    // The IoCtrl answer is 1 when the client was removed and 2 when no client has that id.
    if (removed == nullptr) return 2;
    RemoveClient(std::move(removed));
    return 1;
}

void SnmpServer::RemoveClient(std::unique_ptr<SnmpClient> client) {
    // The framer first: once its thread has ended nothing calls into the client from it.
    if (client->Framer() != nullptr) udp_.RemoveClient(client->Framer());
    client->SetFramer(nullptr);
    const std::uint16_t id = client->GetId();
    client->SetHost(nullptr);
    client.reset();
    ControleDeId::FreeId(id);
    // The list is republished after every removal, and the state drops to stopped once no client
    // remains.
    PublishClientList();
    if (ClientCount() == 0) SetState(kStateStopped);
}

void SnmpServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                          std::uint16_t words) {
    switch (code) {
        case IoCtrl::IOCTRL_STATE:
            SendIoCtrlAnswer(origin, code, state_.load());
            return;
        case IoCtrl::IOCTRL_LIST_CLIENTS:
            PublishClientList();
            SendIoCtrlAnswer(origin, code, 1);
            return;
        case IoCtrl::IOCTRL_DISCONNECT:
            // With no id given the answer is 2, as for an unknown id; any other code answers 0.
            SendIoCtrlAnswer(origin, code, words > 0 ? DisconnectClient(data[0]) : 2);
            return;
        default:
            SendIoCtrlAnswer(origin, code, 0);
            return;
    }
}

void SnmpServer::OnSessionOpened() {
    // Announces running whatever state_ holds, and leaves state_ as it is.
    SendTrapValue(Trap::TRAP_STATE, kStateRunning);
}

bool SnmpServer::FindAccount(const std::string& user, ToolAccount* account) const {
    std::lock_guard<std::mutex> guard(accountLock_);
    for (const ToolAccount& a : accounts_) {
        // The first account whose user matches is used; `account` may be null when only presence
        // is asked.
        if (a.UserIs(user)) {
            if (account != nullptr) *account = a;
            return true;
        }
    }
    return false;
}

bool SnmpServer::CheckAccount(const std::string& user, const std::string& password) const {
    ToolAccount a;
    // An unknown user and a wrong password both give false.
    return FindAccount(user, &a) && a.PasswordIs(password);
}

std::uint16_t SnmpServer::GetAccountFlag(const std::string& user) const {
    ToolAccount a;
    // An unknown user gets flag 0.
    return FindAccount(user, &a) ? a.flag : 0;
}

void SnmpServer::MoveHoldOffClock(double seconds) {
    // Shifts add up across calls and apply on top of the frozen or the steady time.
    clockShift_.store(clockShift_.load() + seconds);
}

void SnmpServer::FreezeHoldOffClock() {
    // From here HoldOffNow stays at this instant, plus any shift.
    frozenAt_.store(LoginGuard::SteadyNow());
    clockFrozen_.store(true);
}

double SnmpServer::HoldOffNow() const {
    const double base = clockFrozen_.load() ? frozenAt_.load() : LoginGuard::SteadyNow();
    return base + clockShift_.load();
}

bool SnmpServer::HeldOff(const std::string& address) {
    // The guards are keyed by address alone; the user is always passed as empty.
    const LoginGuard::Answer answer = communityGuard_.Ask(address, "", HoldOffNow());
    if (!answer.Refused()) return false;
    LimitedPeerLogLine(answer.Cause("SNMP"), address, LogLevel::Notice,
                       "SNMP: pedido de %s descartado sem verificar (%s)", address.c_str(),
                       answer.text.c_str());
    // Dropped unchecked, it is still a guess: the destinations keep hearing of the guessing.
    SendAuthenticationFailureTrap();
    ++heldOffDatagrams_;
    return true;
}

bool SnmpServer::LoginHeldOff(const std::string& address, const SnmpMessage& message) {
    bool login = false;
    // The scan stops at the first binding naming kLoginOid; a Set without one is never held off
    // here.
    for (const SnmpVarBind* b = message.pdu.bindings.Head(); b != nullptr && !login;
         b = b->next.get())
        login = std::string(b->name.Text()) == SnmpClient::kLoginOid;
    if (!login) return false;
    const LoginGuard::Answer answer = loginGuard_.Ask(address, "", HoldOffNow());
    if (!answer.Refused()) return false;
    LimitedPeerLogLine(answer.Cause("SNMP login"), address, LogLevel::Notice,
                       "SNMP: login de %s descartado sem verificar a senha (%s)", address.c_str(),
                       answer.text.c_str());
    ++heldOffDatagrams_;
    return true;
}

void SnmpServer::CommunityRefused(const std::string& address, const std::string& community) {
    // Failed records the wrong community against the address, and its answer's text joins the log
    // line when not empty.
    const LoginGuard::Answer answer = communityGuard_.Failed(address, "", HoldOffNow());
    LimitedPeerLogLine(
        answer.Cause("SNMP community"), address, LogLevel::Notice,
        "SNMP: pedido de %s com comunidade desconhecida descartado (%zu octetos)%s%s%s",
        address.c_str(), community.size(), answer.text.empty() ? "" : " (", answer.text.c_str(),
        answer.text.empty() ? "" : ")");
    SendAuthenticationFailureTrap();
    // Counted last, so that whoever sees the count sees the refusal's hold and trap too.
    ++refusedCommunities_;
}

void SnmpServer::CommunityAccepted(const std::string& address) {
    // A known community is a manager's login: wrong ones in its name hold it off no more.
    communityGuard_.Succeeded(address, "", HoldOffNow());
}

void SnmpServer::LoginRefused(const std::string& address) {
    const LoginGuard::Answer answer = loginGuard_.Failed(address, "", HoldOffNow());
    LimitedPeerLogLine(answer.Cause("SNMP login"), address, LogLevel::Notice,
                       "SNMP: login de %s recusado: senha errada%s%s%s", address.c_str(),
                       answer.text.empty() ? "" : " (", answer.text.c_str(),
                       answer.text.empty() ? "" : ")");
}

void SnmpServer::LoginAccepted(const std::string& address) {
    // A good login clears both guards, so the address is held off neither for communities nor for
    // logins.
    loginGuard_.Succeeded(address, "", HoldOffNow());
    communityGuard_.Succeeded(address, "", HoldOffNow());
}

// generic-trap authenticationFailure, under the trap community, to every trap destination, at
// most one per kAuthTrapIntervalSeconds to each.
void SnmpServer::SendAuthenticationFailureTrap() {
    std::vector<Destination> destinations;
    std::string community;
    {
        std::lock_guard<std::mutex> guard(accountLock_);
        // Destinations and community are copied under accountLock_, so the trap is built and sent
        // without holding it.
        destinations = destinations_;
        community = trapCommunity_;
    }
    if (destinations.empty()) return;
    const double now = HoldOffNow();
    std::vector<std::uint8_t> octets;
    for (const Destination& d : destinations) {
        std::uint64_t leftOut = 0;
        {
            std::lock_guard<std::mutex> guard(authTrapLock_);
            AuthTrapLimit& limit = authTrapLimits_[{d.address, d.port}];
            // Limits are kept per address and port. A trap within kAuthTrapIntervalSeconds of the
            // last one sent there is counted as left out. That count is logged and reset when the
            // next trap goes out.
            if (now - limit.lastSent < kAuthTrapIntervalSeconds) {
                ++limit.leftOut;
                ++authTrapsLeftOut_;
                continue;
            }
            limit.lastSent = now;
            leftOut = limit.leftOut;
            limit.leftOut = 0;
        }
        if (leftOut != 0)
            DebugPrintf("SNMP: %llu traps authenticationFailure para %s:%u não enviados\n",
                        static_cast<unsigned long long>(leftOut), d.address.c_str(), d.port);
        // The trap is encoded once, for the first destination that gets it, and then reused; an
        // empty encoding ends the whole send.
        if (octets.empty())
            octets = SnmpTrap(community.c_str(), SnmpTrapPdu::kAuthenticationFailure).Octets();
        if (octets.empty()) return;
        SendTrapOctets(octets, d.address, d.port);
        ++authTrapsSent_;
    }
}

void SnmpServer::SendTrapOctets(const std::vector<std::uint8_t>& octets, const std::string& address,
                                std::uint16_t port) {
    // An empty trap is never sent.
    if (octets.empty()) return;
    udp_.SendTo(octets.data(), static_cast<std::uint32_t>(octets.size()), address.c_str(), port);
}

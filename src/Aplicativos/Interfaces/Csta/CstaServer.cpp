/*
 * The CSTA server application: it listens for CSTA clients on a TCP port and keeps its settings in
 * stored blocks (port, trace levels per user, association password, limit without association,
 * private enterprise arc). It follows the exchange link through traps, a debounce timer and
 * polling, and once the CTI application reports itself enabled it loads the exchange's device
 * list. Every CTI event goes first to the make call gate and then to each client, under
 * clientsLock_. Clients are made on accept, swept when they stay unassociated past the limit, and
 * deleted on the listener's retiring thread; their ids are freed only afterwards. Association
 * attempts pass through a LoginGuard that holds off addresses after wrong passwords.
 */
#include "Aplicativos/Interfaces/Csta/CstaServer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEvent.h"
#include "Aplicativos/Interfaces/Csta/CstaClient.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/TickCount.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "RTOS/KernelState.h"
#include "Util/LogLimiter.h"
#include "Util/SiteGlobals.h"

CstaServer::CstaServer(std::uint16_t id, Router* router)
    : AplicacaoConectadaPabx(id, router, false),
      router_(router),
      state_(Trap::STATE_STOPPED),
      guard_(LoginGuard::Policy{PeerHoldOff::Policy{kFreeRefusals, kFirstHoldS, kMaxHoldS, 1024},
                                LoginGuard::kConsoleBudget, LoginGuard::kTrustSeconds,
                                LoginGuard::kMaxTrusted}),
      clock_(&LoginGuard::SteadyNow),
      password_(CstaAgente::kDefaultPassword),
      listener_("CstaTCPServer", &front_, [] {
          // Until the stored limit is read, the login phase is bounded by kDefaultIdleLimitS.
          LoginFront::Settings settings;
          settings.limits.loginSeconds = kDefaultIdleLimitS;
          return settings;
      }()) {
    guard_.Keep(SiteGlobals::SiteDirectory() + GoodStanding::kDirectory + kStandingFile, Now());
    // Each stored block is registered here; its default comes from GetMemoriaDefault and each
    // change arrives in OnMemoriaChanged.
    AddMemoria(kParamPorta, portBlock_);
    AddMemoria(kParamTraceClientes, traceBlock_);
    AddMemoria(kParamSenhaAssociacao, passwordBlock_);
    AddMemoria(kParamLimiteSemAssociacao, idleBlock_);
    AddMemoria(kParamEmpresaPrivada, enterpriseBlock_);
    SendTrapValue(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    RegisterStartup(kStartTimeoutMs, Startup::kGiveUp, 0);
    SetTrapListener(true);
    listener_.Start();  // waits for the first Open
}

CstaServer::~CstaServer() {
    // The listener is stopped before the clients are removed below.
    listener_.Stop();
    // The state is set to gone before any trap, so an IOCTRL_STATE question answered meanwhile
    // already sees it.
    state_.store(Trap::STATE_GONE);
    if (GetHost() != nullptr) {
        SendTrapValue(Trap::TRAP_STATE, Trap::STATE_GONE);
    } else if (KernelState::IsRunning()) {
        // Detached by the loader before it is deleted: the trap goes straight into the pool.
        const std::uint16_t gone = Trap::STATE_GONE;
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_STATE,
                        &gone, 1);
    }
    StopTimerId(debounceTimer_);
    StopTimerId(pollTimer_);
    StopTimerId(retryTimer_);
    StopTimerId(idleTimer_);
    // Each client is handed to the listener's retiring thread. WaitRetired then waits for those
    // deletions, whose ClientGone callbacks use this object.
    RemoveAllClients();
    listener_.WaitRetired();
}

// ---------------------------------------------------------------- settings

std::string CstaServer::TextOf(const std::uint16_t* words, std::uint32_t count,
                               std::uint32_t maxChars) {
    // Each word holds two characters, low byte first. The text ends at the first NUL, after
    // count*2 bytes, or at maxChars. Example: {0x4241, 0x0043} gives "ABC".
    std::string text;
    for (std::uint32_t i = 0; words != nullptr && i < count * 2 && text.size() < maxChars; ++i) {
        const char c = static_cast<char>(i % 2 == 0 ? (words[i / 2] & 0xFF) : (words[i / 2] >> 8));
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

std::vector<std::uint16_t> CstaServer::WordsOf(const std::string& text) {
    // The inverse of TextOf, with one word more than half the length. "AB" gives {0x4241, 0}, and
    // "ABC" gives {0x4241, 0x0043}, so the text always ends in a NUL within the words.
    std::vector<std::uint16_t> words(text.size() / 2 + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        words[i / 2] = static_cast<std::uint16_t>(
            words[i / 2] | (static_cast<std::uint8_t>(text[i]) << (8 * (i % 2))));
    return words;
}

bool CstaServer::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    switch (bloco) {
        case kParamPorta:
            // The default port is derived from the CSTA base port and the site's id.
            out = {Porta::ForSite(Porta::CSTA_BASE, SiteGlobals::SiteId())};
            return true;
        case kParamTraceClientes:
            // An empty trace list: every client gets level 0.
            out.clear();
            return true;
        case kParamSenhaAssociacao:
            out = WordsOf(CstaAgente::kDefaultPassword);
            return true;
        case kParamLimiteSemAssociacao:
            out = {kDefaultIdleLimitS};
            return true;
        case kParamEmpresaPrivada:
            // The 32-bit arc is stored low half first; OnMemoriaChanged puts it back together in
            // the same order.
            out = {static_cast<std::uint16_t>(PrivateEnterprise::kDefaultArc & 0xFFFF),
                   static_cast<std::uint16_t>(PrivateEnterprise::kDefaultArc >> 16)};
            return true;
        default:
            return false;
    }
}

void CstaServer::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                  std::uint16_t words) {
    switch (bloco) {
        case kParamPorta:
            // The listener is reopened only when the port really changes; a failure to open is
            // logged through Erro.
            if (words >= 1 && data[0] != ListenPort()) {
                if (!listener_.Open(data[0], true))
                    Erro(4, "CstaServer não abriu a porta %d", data[0]);
            }
            break;
        case kParamTraceClientes: {
            {
                std::lock_guard<std::mutex> guard(settingsLock_);
                // settingsLock_ is released before ApplyTraceList takes clientsLock_.
                // ApplyTraceList takes clientsLock_ and then settingsLock_ (through TraceLevelOf),
                // so holding both here would take them in the opposite order.
                traceRecords_.assign(data, data + words);
            }
            ApplyTraceList();
            break;
        }
        case kParamSenhaAssociacao: {
            std::lock_guard<std::mutex> guard(settingsLock_);
            // The password is cut to kMaxPasswordChars characters.
            password_ = TextOf(data, words, kMaxPasswordChars);
            break;
        }
        case kParamLimiteSemAssociacao: {
            // An empty block falls back to the default. A limit of 0 turns off the removal in
            // SweepIdleClients, and the front's login limit takes the same number of seconds.
            idleLimitS_.store(words >= 1 ? data[0] : kDefaultIdleLimitS);
            LoginFront::Limits limits = Front().GetLimits();
            limits.loginSeconds = idleLimitS_.load();
            Front().SetLimits(limits);
            break;
        }
        case kParamEmpresaPrivada:
            if (words >= 2) {
                // A block shorter than two words leaves the current arc in place.
                PrivateEnterprise::SetArc(static_cast<std::uint32_t>(data[0]) |
                                          (static_cast<std::uint32_t>(data[1]) << 16));
            } else {
                DebugPrintf("CstaServer: número de empresa privada de %d palavras ignorado\n",
                            words);
            }
            break;
        default:
            break;
    }
}

std::string CstaServer::AssociationPassword() const {
    std::lock_guard<std::mutex> guard(settingsLock_);
    return password_;
}

int CstaServer::TraceLevelOf(const std::string& user) const {
    std::lock_guard<std::mutex> guard(settingsLock_);
    // Each record is kTraceRecordWords words: the level, then the user name as text cut to
    // kTraceUserBytes-1 characters. A partial record at the end is skipped, the first matching
    // name wins, and a user with no record gets 0.
    for (std::size_t at = 0; at + kTraceRecordWords <= traceRecords_.size();
         at += kTraceRecordWords) {
        const std::string name =
            TextOf(&traceRecords_[at + 1], kTraceRecordWords - 1, kTraceUserBytes - 1);
        if (name == user) return traceRecords_[at];
    }
    return 0;
}

void CstaServer::ApplyTraceList() {
    std::lock_guard<std::recursive_mutex> guard(clientsLock_);
    for (CstaClient* c : clients_) {
        // Trace levels are looked up by user, so a client without an association is set to 0.
        const int level = c->IsAssociated() ? TraceLevelOf(c->User()) : 0;
        c->SetTrace(static_cast<std::uint16_t>(level));
    }
}

// ---------------------------------------------------------------- start and link supervision

void CstaServer::OnStart() {
    AplicacaoConectadaPabx::OnStart();
    // Once, with the stored settings loaded: a four-digit default is guessed within the budget
    // of a few days.
    if (AssociationPassword() == CstaAgente::kDefaultPassword)
        LogLine(LogLevel::Warning,
                "CstaServer: a senha de associação é a senha padrão; troque-a (Key4002 de "
                "[Application%d])",
                ObjectId::APP_CSTA_SERVER);
    SendTrapValue(GetId(), 1);
    {
        // Made inactive (a period of 0) and run only while clients are connected, so that an
        // idle server wakes nobody.
        std::lock_guard<std::recursive_mutex> guard(clientsLock_);
        if (idleTimer_ == kNoTimer) idleTimer_ = StartTimer(0);
        SetSweeping(!clients_.empty());
    }
    // The link may have come up before this server existed: ask its state.
    SendIoCtrl(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_CONNECTED, nullptr, 0);
}

// A field already at kNoTimer is left alone, so this can be called on a timer that is not running.
void CstaServer::StopTimerId(std::uint16_t& timerId) {
    if (timerId == kNoTimer) return;
    StopTimer(timerId);
    timerId = kNoTimer;
}

void CstaServer::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    // Only connect traps from the link status application, with at least one word, are handled.
    if (origin != ObjectId::APP_PONTE_STATUS || code != Trap::TRAP_CONNECT || words < 1) return;
    if (data[0] == Trap::TRAP_OFFLINE) {
        // An offline report only starts the debounce timer, and a running one is not restarted.
        // The link counts as down only if that timer fires first (OnTimer, then
        // TratarStatusConexaoPabx(0)).
        if (debounceTimer_ == kNoTimer) debounceTimer_ = StartTimer(debounceMs_.load());
        StopTimerId(pollTimer_);
        return;
    }
    // An online report while the debounce timer runs: the link dropped only briefly.
    if (debounceTimer_ != kNoTimer) {
        StopTimerId(debounceTimer_);
        if (linkUp_.load()) {
            Erro(4, "Queda rápida de conexão com o pabx");
            // With CTI enabled and devices loaded, the brief drop changes nothing more.
            if (ctiEnabled_.load() && devices_.Count() > 0) return;
            // What was being asked of the exchange when the link dropped (the CTI state, the
            // device list) went with it: the link's state is asked again, as when it came up.
            StopTimerId(pollTimer_);
            pollTimer_ = StartTimer(pollMs_.load());
            pollCount_ = 0;
            return;
        }
        // The link was not up yet (a client says offline when it starts): its coming up is
        // polled like any other, however soon it comes.
    }
    // The link is up and not being polled: a repeated online report is ignored.
    if (linkUp_.load() && pollTimer_ == kNoTimer) return;  // already up
    StopTimerId(pollTimer_);
    pollTimer_ = StartTimer(pollMs_.load());
    pollCount_ = 0;
}

void CstaServer::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    // Fields at kNoTimer are never matched by a timer id of kNoTimer.
    if (timerId == kNoTimer) return;
    if (timerId == debounceTimer_) {
        StopTimerId(debounceTimer_);
        TratarStatusConexaoPabx(0);
    } else if (timerId == pollTimer_) {
        // Polls go out while pollCount_ runs 0..kMaxPolls, so kMaxPolls+1 questions in all. On the
        // next tick the link is taken as up anyway, unless OnIoCtrlAnswer has already ended the
        // polling.
        if (pollCount_ <= kMaxPolls) {
            ++pollCount_;
            const std::uint16_t app = ObjectId::APP_PABX_CTI;
            SendIoCtrl(ObjectId::APP_PABX_STATUS, IoCtrl::IOCTRL_STATE, &app, 1);
        } else {
            StopTimerId(pollTimer_);
            TratarStatusConexaoPabx(1);
        }
    } else if (timerId == retryTimer_) {
        StopTimerId(retryTimer_);
        // The device list is asked again only if the link is still up with CTI enabled.
        if (linkUp_.load() && ctiEnabled_.load()) RequestDeviceList();
    } else if (timerId == idleTimer_) {
        SweepIdleClients();
    }
}

void CstaServer::SetSweeping(bool on) {
    // Does nothing before OnStart makes the idle timer, or when sweeping is already in the
    // requested state. A period of 0 leaves the timer inactive.
    if (idleTimer_ == kNoTimer || sweeping_.load() == on) return;
    RestartTimer(idleTimer_, on ? idleSweepMs_ : 0);
    sweeping_.store(on);
}

void CstaServer::SweepIdleClients() {
    const std::uint32_t limitMs = std::uint32_t{idleLimitS_.load()} * 1000;
    const std::uint32_t now = platform::TickCount::Now();
    std::vector<std::uint16_t> idle;
    {
        std::lock_guard<std::recursive_mutex> guard(clientsLock_);
        // The sweep stops itself when no clients remain; AcceptClient turns it back on.
        if (clients_.empty()) SetSweeping(false);
        for (CstaClient* c : clients_) {
            if (c->IsAssociated()) {
                // An associated client's stamp follows the sweeps, so a client that loses its
                // association is timed from the last sweep that saw it associated.
                c->SetUnassociatedSince(now);
            } else if (limitMs != 0 && now - c->UnassociatedSince() >= limitMs) {
                idle.push_back(c->GetId());
                DebugPrintf(
                    "CstaServer: cliente %d (%s) sem associação há %u s, conexão "
                    "encerrada\n",
                    c->GetId(), c->Address().c_str(), (now - c->UnassociatedSince()) / 1000);
            }
        }
    }
    // Removed after the lock is released, since RemoveClient calls SetHost outside the clients'
    // lock.
    for (const std::uint16_t id : idle)
        RemoveClient(id);
}

// ---------------------------------------------------------------- association hold-off

void CstaServer::SetHoldOffClock(std::function<double()> clock) {
    // clockLock_ keeps the clock from being replaced while Now reads it.
    std::lock_guard<std::mutex> guard(clockLock_);
    clock_ = std::move(clock);
}

double CstaServer::Now() const {
    std::lock_guard<std::mutex> guard(clockLock_);
    return clock_();
}

bool CstaServer::AssociationHeldOff(const std::string& address, const std::string& user) {
    // A refused answer is logged, rate-limited by cause and address, and the password is never
    // checked.
    const LoginGuard::Answer answer = guard_.Ask(address, user, Now());
    if (!answer.Refused()) return false;
    LimitedPeerLogLine(answer.Cause("CstaServer"), address, LogLevel::Notice,
                       "CstaServer: associação de %s recusada sem verificar a senha (%s)",
                       address.c_str(), answer.text.c_str());
    return true;
}

void CstaServer::AssociationRefused(const std::string& address, const std::string& user) {
    // The failure is recorded with the guard, and its answer text is appended in parentheses when
    // there is any.
    const LoginGuard::Answer answer = guard_.Failed(address, user, Now());
    LimitedPeerLogLine(answer.Cause("CstaServer"), address, LogLevel::Notice,
                       "CstaServer: associação de %s recusada: senha errada%s%s%s", address.c_str(),
                       answer.text.empty() ? "" : " (", answer.text.c_str(),
                       answer.text.empty() ? "" : ")");
}

void CstaServer::AssociationAccepted(const std::string& address, const std::string& user) {
    guard_.Succeeded(address, user, Now());
}

bool CstaServer::KnownPeer(const std::string& address) const {
    // An empty user asks about the address alone.
    return guard_.Known(address, std::string(), Now());
}

bool CstaServer::IsAssociationPassword(const std::string& password) const {
    // Compared with the current password, which is read under settingsLock_.
    return CstaAgente::SamePassword(AssociationPassword(), password);
}

std::size_t CstaServer::FailedChecksInLastMinute() const {
    return guard_.FailedInWindow(Now());
}

void CstaServer::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                                const std::uint16_t* data, std::uint16_t words) {
    if (origin == ObjectId::APP_PABX_STATUS && code == IoCtrl::IOCTRL_STATE) {
        // While polling, any answer but unreachable ends the polling and the link counts as up. An
        // answer that arrives after polling has stopped is ignored.
        if (status != Status::STATUS_UNREACHABLE && pollTimer_ != kNoTimer) {
            StopTimerId(pollTimer_);
            TratarStatusConexaoPabx(1);
        }
        return;
    }
    AplicacaoConectadaPabx::OnIoCtrlAnswer(origin, code, status, data, words);
}

void CstaServer::TratarStatusConexaoPabx(int up) {
    if (up != 0) {
        // The link is up, but ctiEnabled_ stays false until OnReadMemoriaAnswer finds the CTI
        // application enabled in block 0.
        RequestReadMemoria(ObjectId::APP_PABX_CTI, 0);
        linkUp_.store(true);
        ctiEnabled_.store(false);
        return;
    }
    // Only a link that was up drops the device list and every client; a repeated down report just
    // clears the flags.
    if (linkUp_.load()) {
        devices_.Clear();
        RemoveAllClients();
    }
    linkUp_.store(false);
    ctiEnabled_.store(false);
}

void CstaServer::RequestDeviceList() {
    SendCtiMessage(ObjectId::APP_PABX_CTI, CtiCode::FRM_CTI_DEVICES_EXISTENTES, nullptr, 0, 0);
}

void CstaServer::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                     const std::uint16_t* data, std::uint16_t words,
                                     std::uint16_t status) {
    if (app != ObjectId::APP_PABX_CTI || bloco != 0) return;
    ctiEnabled_.store(false);
    // CTI counts as enabled when the low byte of block 0's first word is nonzero. Otherwise no
    // device list is asked for.
    if (status == Status::STATUS_OK && words > 0 && data != nullptr && (data[0] & 0xFF) != 0) {
        ctiEnabled_.store(true);
        RequestDeviceList();
        DebugPrintf("TratarStatusConexaoPabx::SendCtiMessage\n");
    }
}

void CstaServer::OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                              const std::uint16_t* data, std::uint16_t words) {
    if (origin != ObjectId::APP_PABX_CTI) return;
    if (code == CtiCode::FRM_CTI_DEVICES_EXISTENTES_RSP && value == 0) {
        if (words != 0) {
            // A nonempty answer replaces the device list; an answer with a nonzero value is
            // ignored.
            devices_.Load(data, words);
        } else if (retryTimer_ == kNoTimer) {
            // Asked again after a pause: an exchange without devices is not flooded.
            retryTimer_ = StartTimer(kDeviceListRetryMs);
        }
        return;
    }
    if (code != CtiCode::FRM_CTI_EVENT) return;
    CtiEvent event;
    // An event too short to read is dropped, and neither the gate nor any client sees it.
    if (!CtiEvent::Read(data, words, event)) {
        DebugPrintf("CstaServer: evento CTI curto demais (%d palavras)\n", words);
        return;
    }
    const auto length = static_cast<std::uint16_t>(event.data.size());
    // The gate observes the event before the clients' lock is taken and any agent is offered it. A
    // make call's verdict therefore already reflects the event when its operation handles it.
    makeCalls_.Observe(event.callId, event.device, event.eventType, event.data.data(), length);
    std::lock_guard<std::recursive_mutex> guard(clientsLock_);
    for (CstaClient* c : clients_)
        c->OnEvent(event.callId, event.device, event.eventType, event.data.data(), length);
}

// ---------------------------------------------------------------- clients

void CstaServer::AcceptClient(TcpServer::Handle accepted, std::vector<std::uint8_t> bytes) {
    const std::uint16_t id = ControleDeId::AllocId();
    // Neither 0 nor kNoId can name a client: the connection is closed at once.
    if (id == 0 || id == Objeto::kNoId) {
        LimitedLogLine("CstaServer no id", LogLevel::Warning,
                       "CstaServer: nenhum id livre, conexão recusada");
        platform::Socket::Close(accepted);
        return;
    }
    // On the listening socket for the connections accepted from now on, and on this one, which
    // was accepted before.
    platform::Socket::SetKeepAlive(listener_.GetHandle(), true);
    platform::Socket::SetKeepAlive(accepted, true);
    CstaClient* client = nullptr;
    {
        Objeto::MadeClosed closed;
        client = new CstaClient(id, *this, accepted, clientQueueBytes_.load(),
                                clientSocketBytes_.load());
    }
    client->OpenForMessages();
    // The bytes handed over with the connection are queued for the client before its reader
    // starts.
    client->Preload(std::move(bytes));
    bool first = false;
    {
        // Listed before its reader runs, so a peer that goes at once is found and removed; and
        // no removal (which takes this lock) can delete it before its reader has started.
        std::lock_guard<std::recursive_mutex> guard(clientsLock_);
        listener_.AddClient(client);
        SetSweeping(true);
        clients_.insert(clients_.begin(), client);
        // fetch_add returns the count before the increment, so a 0 marks the first client.
        first = clientCount_.fetch_add(1) == 0;
        static_cast<TcpClient*>(client)->Start();
    }
    // The trap goes out after clientsLock_ is released.
    if (first) SendTrapValue(GetId(), 1);
}

std::vector<std::uint16_t> CstaServer::ClientIds() const {
    std::lock_guard<std::recursive_mutex> guard(clientsLock_);
    std::vector<std::uint16_t> ids;
    for (const CstaClient* c : clients_)
        ids.push_back(c->GetId());
    return ids;
}

CstaClient* CstaServer::FindClient(std::uint16_t id) const {
    std::lock_guard<std::recursive_mutex> guard(clientsLock_);
    for (CstaClient* c : clients_) {
        if (c->GetId() == id) return c;
    }
    return nullptr;
}

void CstaServer::RemoveClient(std::uint16_t id) {
    CstaClient* client = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(clientsLock_);
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [id](const CstaClient* c) { return c->GetId() == id; });
        // An id that is no longer listed returns at once, so a client removed from two places is
        // retired only once.
        if (it == clients_.end()) return;
        client = *it;
        clients_.erase(it);
    }
    // No message reaches its agent from here on. Not under the clients' lock: the router holds
    // its own table lock while a handler walks the clients.
    client->SetHost(nullptr);
    // Deleted on the listener's retiring thread, which waits for the client's threads to end:
    // the router goes on delivering to the other clients meanwhile.
    listener_.RetireClient(client, [this, id] { ClientGone(id); });
}

void CstaServer::ClientGone(std::uint16_t id) {
    // Only now, after the deleted agent's unregistration has been sent to the exchange link: a
    // client accepted meanwhile with the same id would otherwise see its own registration
    // followed by that unregistration, and the exchange would drop every answer meant for it.
    ControleDeId::FreeId(id);
    PublishClientList();
    // fetch_sub returns the count before the decrement: 1 means the last client is gone, and the
    // server reports itself stopped with no clients.
    if (clientCount_.fetch_sub(1) == 1) {
        state_.store(Trap::STATE_STOPPED);
        SendTrapValue(Trap::TRAP_STATE, Trap::STATE_STOPPED);
        SendTrapValue(Trap::TRAP_CTI_CLIENTS, 0);
    }
}

void CstaServer::RemoveAllClients() {
    // The ids are copied first because RemoveClient erases from clients_ as it goes.
    for (std::uint16_t id : ClientIds())
        RemoveClient(id);
}

void CstaServer::PublishClientList() {
    std::vector<std::uint16_t> words;
    {
        std::lock_guard<std::recursive_mutex> guard(clientsLock_);
        for (const CstaClient* c : clients_) {
            words.push_back(c->GetId());
            const std::string user = c->User();
            // After each client's id comes its user name in kClientListUserBytes bytes, two per
            // word, low byte first, cut or padded with zeros. "ab" with 4 bytes gives 0x6261,
            // 0x0000.
            for (std::uint32_t i = 0; i < kClientListUserBytes; i += 2) {
                const std::uint8_t lo = i < user.size() ? static_cast<std::uint8_t>(user[i]) : 0;
                const std::uint8_t hi =
                    i + 1 < user.size() ? static_cast<std::uint8_t>(user[i + 1]) : 0;
                words.push_back(static_cast<std::uint16_t>(lo | (hi << 8)));
            }
        }
    }
    // The trap is sent after clientsLock_ is released.
    SendTrap(Trap::TRAP_CLIENT_LIST, words.data(), static_cast<std::uint16_t>(words.size()));
}

void CstaServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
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
            // The answer is 1 even for an unknown id or a missing word; any code not handled here
            // is answered with 0.
            if (words >= 1 && data != nullptr) RemoveClient(data[0]);
            SendIoCtrlAnswer(origin, code, 1);
            return;
        default:
            SendIoCtrlAnswer(origin, code, 0);
            return;
    }
}

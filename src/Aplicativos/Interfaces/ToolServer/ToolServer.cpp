/*
 * Runs one tool family's server, which is both a middleware application (parameters, traps and
 * requests) and the TCP server whose ToolFront handles logins. Logins are checked against the
 * accounts parameter and against a login guard shared by every tool server in the process. An
 * accepted login takes a slot, then AcceptClient makes the ToolClient and lists it;
 * DisconnectClient removes one, and CloseServer tears everything down once. mutex_ guards the
 * accounts, the client list, slotsTaken_, removing_, retiredIds_ and closed_. Clients are made and
 * deleted outside that lock, while removing_ counts them in between so the first-client and
 * last-client traps fire once.
 */
#include "Aplicativos/Interfaces/ToolServer/ToolServer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Aplicativos/Interfaces/ToolServer/ToolClient.h"
#include "Aplicativos/Interfaces/ToolServer/ToolText.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/Socket.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/LogLimiter.h"
#include "Util/LoginGuard.h"
#include "Util/SiteGlobals.h"

#ifndef ORVO_DEFAULT_TOOL_PASSWORD
#error "ORVO_DEFAULT_TOOL_PASSWORD must be set by the build"
#endif
#ifndef ORVO_DEFAULT_TESTER_CODE
#error "ORVO_DEFAULT_TESTER_CODE must be set by the build"
#endif

namespace {

// The guard of the logins, one for every tool server of the process.
std::mutex g_guardMutex;
// SetLoginHoldOff replaces the guard whole. Callers copy the shared_ptr under g_guardMutex, so a
// guard still in use by a check stays alive until that check ends.
std::shared_ptr<LoginGuard> g_guard;
// A clock set through SetLoginClock; while it is null, LoginGuard::SteadyNow is used.
std::atomic<double (*)()> g_guardClock{nullptr};

double GuardNow() {
    double (*now)() = g_guardClock.load();
    return now != nullptr ? now() : LoginGuard::SteadyNow();
}

// Each account has its own password: a user known at an address has a hold of its own.
std::shared_ptr<LoginGuard> MakeGuard(double firstHold, double maxHold) {
    LoginGuard::Policy policy;
    policy.holdOff.freeFailures = 0;
    policy.holdOff.firstHold = firstHold;
    policy.holdOff.maxHold = maxHold;
    policy.budget = LoginGuard::kConsoleBudget;
    policy.perUser = true;
    auto guard = std::make_shared<LoginGuard>(policy);
    guard->Keep(SiteGlobals::SiteDirectory() + GoodStanding::kDirectory + ToolServer::kStandingFile,
                GuardNow());
    return guard;
}

std::shared_ptr<LoginGuard> Guard() {
    std::lock_guard<std::mutex> lock(g_guardMutex);
    // Made on first use with the default holds, unless SetLoginHoldOff came first.
    if (!g_guard)
        g_guard = MakeGuard(ToolServer::kLoginFirstHoldSeconds, ToolServer::kLoginMaxHoldSeconds);
    return g_guard;
}

// The first account with that user: it alone decides a login.
const ToolAccount* FindAccount(const std::vector<ToolAccount>& accounts, const std::string& user) {
    // Later accounts with the same user are never consulted.
    for (const ToolAccount& a : accounts) {
        if (a.UserIs(user)) return &a;
    }
    return nullptr;
}

}  // namespace

const char* ToolServer::DefaultPassword() {
    // Set by the build; the file does not compile without it.
    return ORVO_DEFAULT_TOOL_PASSWORD;
}

const char* ToolServer::DefaultTesterCode() {
    return ORVO_DEFAULT_TESTER_CODE;
}

ToolServer::ToolServer(const ToolFamily& family, std::uint16_t id, Bridge* host,
                       std::vector<std::uint16_t> defaultAccounts)
    : AplicacaoConectadaPabx(id, nullptr),
      TcpServer(family.taskName, &front_,
                [] {
                    // LoginTimeout is divided by 1000 into seconds. For example, 30000 gives 30.0,
                    // and a begin limit above that is lowered to 30.0.
                    LoginFront::Settings settings;
                    settings.limits.loginSeconds = LoginTimeout() / 1000.0;
                    settings.limits.beginSeconds =
                        std::min(settings.limits.beginSeconds, settings.limits.loginSeconds);
                    return settings;
                }()),
      family_(family),
      host_(host),
      defaultAccounts_(std::move(defaultAccounts)),
      state_(Trap::STATE_STOPPED) {
    AddMemoria(ParamKey::PARAM_CONTAS, contas_);
    AddMemoria(ParamKey::PARAM_PORTA, porta_);
    // The state starts as stopped, and the trap is sent even before a host exists, through
    // SendAlways.
    PublishValue(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    RegisterStartup(family.startupWaitMs, Startup::kGiveUp, 0);
    // The site is known once a server is made (the hold's setting may come before it).
    Guard()->Keep(SiteGlobals::SiteDirectory() + GoodStanding::kDirectory + kStandingFile,
                  GuardNow());
}

void ToolServer::StartServer() {
    // The host is set and the server registers with APP_PONTE_STATUS before its task starts.
    SetHost(host_);
    if (family_.trapListener) SetTrapListener(true);
    SendIoCtrlValue(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, GetId());
    Task::Start();
}

ToolServer::~ToolServer() {
    CloseServer();
}

void ToolServer::CloseServer() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Only the first call does the teardown. closed_ also makes TakeSlot and AcceptClient
        // refuse from now on.
        if (closed_) return;
        closed_ = true;
    }
    // With the host gone, the traps below go straight to Mensagens while the kernel runs (see
    // SendAlways).
    SetHost(nullptr);
    TcpServer::Stop();
    state_.store(Trap::STATE_GONE);
    PublishValue(Trap::TRAP_STATE, Trap::STATE_GONE);
    std::vector<ToolClient*> clients;
    std::set<std::uint16_t> retired;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Both lists are swapped out under the mutex, so the deletes below run without holding it.
        clients.swap(clients_);
        retired.swap(retiredIds_);
    }
    for (ToolClient* c : clients) {
        const std::uint16_t id = c->GetId();
        DeleteClient(c);
        // The fixed id never came from the pool, so it is not given back.
        if (id != family_.fixedClientId) ControleDeId::FreeId(id);
    }
    for (const std::uint16_t id : retired)
        ControleDeId::FreeId(id);
    // The 0 trap goes out only if there were listed clients.
    if (!clients.empty()) PublishValue(family_.clientTrap, 0);
}

// Parameters.

bool ToolServer::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    if (bloco == ParamKey::PARAM_PORTA) {
        // The default port is Porta::ForSite of the family's base and the site id.
        out = {Porta::ForSite(family_.portBase, SiteGlobals::SiteId())};
        return true;
    }
    if (bloco == ParamKey::PARAM_CONTAS) {
        out = defaultAccounts_;
        return true;
    }
    return false;
}

void ToolServer::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                  std::uint16_t words) {
    if (bloco == ParamKey::PARAM_PORTA) {
        // Relistens only when the port differs from the one last heard; a failed Open sets
        // listening_ to -1.
        if (words >= 1 && data[0] != listening_) Listen(data[0]);
        return;
    }
    if (bloco != ParamKey::PARAM_CONTAS) return;
    // Parsed once and stored under the mutex; the local copy is used below without holding the
    // lock.
    std::vector<ToolAccount> accounts = ToolAccount::List(data, words);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        accounts_ = accounts;
    }
    // The warning about default passwords is written only on the first load of the accounts.
    if (!accountsLoaded_) {
        accountsLoaded_ = true;
        std::size_t defaults = 0;
        for (const ToolAccount& a : accounts) {
            if (a.PasswordIs(DefaultPassword()) || a.PasswordIs(DefaultTesterCode())) ++defaults;
        }
        // A four-digit default is guessed within the budget of failed logins in a few days.
        if (defaults != 0)
            LogLine(LogLevel::Warning,
                    "%s: %zu conta(s) com a senha padrão; troque-a(s) (Key%04X de "
                    "[Application%d])",
                    family_.taskName, defaults, ParamKey::PARAM_CONTAS, GetId());
    }
    // Each logged-in client takes the flag of its user's first matching account; a user whose
    // account is gone gets 0.
    for (ToolClient* c : Clients()) {
        if (!c->IsLoggedIn()) continue;
        const ToolAccount* a = FindAccount(accounts, c->User());
        c->SetTrace(a != nullptr ? a->flag : 0);
    }
}

void ToolServer::Listen(std::uint16_t port) {
    if (Open(port, true)) {
        listening_ = port;
        TracerPrintf("%s escutando na porta %d", family_.taskName, ListenPort());
    } else {
        listening_ = -1;
    }
}

std::vector<ToolAccount> ToolServer::Accounts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return accounts_;
}

bool ToolServer::CheckAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> guard(mutex_);
    const ToolAccount* a = FindAccount(accounts_, user);
    // An unknown user and a wrong password both give false.
    return a != nullptr && a->PasswordIs(password);
}

void ToolServer::SetLoginHoldOff(double firstHoldSeconds, double maxHoldSeconds) {
    // The new guard is made before g_guardMutex is taken, then swapped in whole.
    auto fresh = MakeGuard(firstHoldSeconds, maxHoldSeconds);
    std::lock_guard<std::mutex> lock(g_guardMutex);
    g_guard = std::move(fresh);
}

void ToolServer::SetLoginClock(double (*now)()) {
    g_guardClock.store(now);
}

bool ToolServer::LoginHeldOff(const std::string& peer, const std::string& user) {
    const LoginGuard::Answer answer = Guard()->Ask(peer, user, GuardNow());
    // When the guard refuses, the refusal is logged, rate-limited per peer, and the password is
    // never checked.
    if (!answer.Refused()) return false;
    LimitedPeerLogLine(answer.Cause(family_.taskName), peer, LogLevel::Notice,
                       "%s: login de %s recusado sem verificar (%s)", family_.taskName,
                       peer.c_str(), answer.text.c_str());
    return true;
}

void ToolServer::LoginRefused(const std::string& peer, const std::string& user) {
    // Failed counts the failure and returns the hold's text, which is wrapped in parentheses only
    // when it is not empty.
    const LoginGuard::Answer answer = Guard()->Failed(peer, user, GuardNow());
    LimitedPeerLogLine(answer.Cause(family_.taskName), peer, LogLevel::Notice,
                       "%s: login recusado de %s: senha errada%s%s%s", family_.taskName,
                       peer.c_str(), answer.text.empty() ? "" : " (", answer.text.c_str(),
                       answer.text.empty() ? "" : ")");
}

void ToolServer::LoginAccepted(const std::string& peer, const std::string& user) {
    Guard()->Succeeded(peer, user, GuardNow());
}

bool ToolServer::KnownPeer(const std::string& address) {
    // An empty user asks about the address alone.
    return Guard()->Known(address, std::string(), GuardNow());
}

std::uint16_t ToolServer::CheckLogin(const std::string& peer, const ToolFrame& frame,
                                     std::string& user) {
    std::string parsedUser;
    std::string password;
    const bool parsed = ToolClient::ParseLogin(frame, family_.sizeReport, parsedUser, password);
    if (parsed) user = parsedUser;
    // A login that does not parse is keyed by its address alone.
    const std::string key = parsed ? parsedUser : std::string();
    // The status stays held unless the guard lets the login through; a frame that fails to parse
    // then counts as a failed login of its address.
    std::uint16_t status = ToolClient::kLoginHeld;
    if (!LoginHeldOff(peer, key)) {
        const bool accepted = parsed && CheckAccount(key, password);
        if (accepted) {
            LoginAccepted(peer, key);
        } else {
            LoginRefused(peer, key);
        }
        status = accepted ? ToolClient::kLoginAccepted : ToolClient::kLoginRefused;
    }
    // The local copy of the password is overwritten before it goes out of scope.
    std::fill(password.begin(), password.end(), '\0');
    return status;
}

std::size_t ToolServer::FailedLoginsInLastMinute() {
    return Guard()->FailedInWindow(GuardNow());
}

std::uint16_t ToolServer::GetAccountFlag(const std::string& user) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const ToolAccount* a = FindAccount(accounts_, user);
    return a != nullptr ? a->flag : 0;
}

// Clients.

std::size_t ToolServer::ClientCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Clients being made or deleted count too.
    return clients_.size() + removing_;
}

std::vector<ToolClient*> ToolServer::Clients() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return clients_;
}

std::vector<std::uint16_t> ToolServer::ClientIds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::uint16_t> ids;
    for (const ToolClient* c : clients_)
        ids.push_back(c->GetId());
    return ids;
}

ToolClient* ToolServer::FindClient(std::uint16_t id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (ToolClient* c : clients_) {
        if (c->GetId() == id) return c;
    }
    return nullptr;
}

void ToolServer::PublishClientList() {
    std::vector<std::uint16_t> words;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const ToolClient* c : clients_) {
            // Each client adds its id, followed by words 1 to kClientListWords - 1 of an account
            // record built from its user.
            const std::vector<std::uint16_t> record = ToolAccount::Words(0, c->User(), "");
            words.push_back(c->GetId());
            // The user field is words 1 to 10 of a record.
            words.insert(words.end(), record.begin() + 1, record.begin() + kClientListWords);
        }
    }
    // Sent through SendAlways, so it goes out even without a host while the kernel runs.
    SendAlways(MSG_TRAP, ObjectId::APP_BROADCAST, Trap::TRAP_CLIENT_LIST, words.data(),
               static_cast<std::uint16_t>(words.size()));
}

bool ToolServer::TakeSlot() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Slots() is 1 for a fixed-id family and kMaxClients otherwise; a closed server gives none.
    if (closed_ || slotsTaken_ >= Slots()) return false;
    ++slotsTaken_;
    return true;
}

void ToolServer::ReleaseSlot() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The count never goes below 0.
    if (slotsTaken_ > 0) --slotsTaken_;
}

std::size_t ToolServer::SlotsTaken() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return slotsTaken_;
}

std::size_t ToolServer::Slots() const {
    return family_.fixedClientId != 0 ? 1 : kMaxClients;
}

void ToolServer::AcceptClient(Handle socket, ToolLogin login, std::vector<std::uint8_t> bytes) {
    // A fixed-id family always uses its fixed id. Otherwise the id comes from the manager tool's
    // opening, or a new one is allocated below.
    std::uint16_t id = family_.fixedClientId != 0 ? family_.fixedClientId : login.id;
    bool make = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_ && id == 0) {
            id = ControleDeId::AllocId();
            // APP_NONE from the pool means none is free, the same as 0.
            if (id == ObjectId::APP_NONE) id = 0;
        }
        make = !closed_ && id != 0;
        if (make) {
            // The first-client traps go out only when nothing is listed or in hand-over: running
            // state (if the family asks for it) and clientTrap 1.
            if (clients_.empty() && removing_ == 0) {
                if (family_.runningWhileClients) {
                    state_.store(Trap::STATE_RUNNING);
                    PublishValue(Trap::TRAP_STATE, Trap::STATE_RUNNING);
                }
                PublishValue(family_.clientTrap, 1);
            }
            // Counted as being removed until it is on the list: the traps are its.
            ++removing_;
        }
    }
    if (!make) {
        // With no id, the refusal is logged and reported. With a closed server, a reserved id is
        // given back. Either way the slot is released and the socket closed.
        if (id == 0) {
            LimitedLogLine(std::string(family_.taskName) + " no id", LogLevel::Warning,
                           "%s: sem id livre, conexão recusada", family_.taskName);
            OnNoFreeId();
        } else if (login.id != 0) {
            ControleDeId::FreeId(login.id);
        }
        ReleaseSlot();
        platform::Socket::Close(socket);
        return;
    }
    // Made without the mutex: attaching to the host waits for the host's message under way,
    // which may be waiting for the mutex. Answered and logged in before it is listed (nobody
    // can remove it meanwhile) and before its reader reads what came after the login.
    std::unique_ptr<ToolClient> client = CreateClient(id, socket);
    ToolClient* raw = client.get();
    raw->Attach();
    raw->FinishLogin(login);
    raw->Preload(std::move(bytes));
    {
        std::lock_guard<std::mutex> guard(mutex_);
        --removing_;
        // The newest client goes first in the list. StartConnection runs only once it is listed
        // and removing_ no longer counts it.
        clients_.insert(clients_.begin(), raw);
        raw->StartConnection();
        // The unique_ptr gives up the client to AddClient.
        AddClient(client.release());
    }
    PublishClientList();
}

std::uint16_t ToolServer::DisconnectClient(std::uint16_t id, std::uint16_t origin) {
    ToolClient* client = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [id](const ToolClient* c) { return c->GetId() == id; });
        if (it == clients_.end()) {
            // The late request of a client removed meanwhile: its id may go back to the pool.
            if (retiredIds_.erase(id) != 0) ControleDeId::FreeId(id);
            return kNoSuchClient;
        }
        client = *it;
        clients_.erase(it);
        ++removing_;
    }
    // A client removed on another's request may have sent its own request already; its id is
    // kept until that request has come, so that it can never remove a new client of that id.
    const bool requestUnderWay = origin != id && client->MarkRemoved();
    // Deleted outside the mutex, with removing_ keeping the count up meanwhile.
    DeleteClient(client);
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        --removing_;
        if (id != family_.fixedClientId) {
            if (requestUnderWay) {
                // Example: client 40 is removed at client 12's request while 40's own request is
                // in flight. Id 40 goes to retiredIds_, and when that request arrives it finds no
                // client, and the erase above frees 40.
                retiredIds_.insert(id);
            } else {
                ControleDeId::FreeId(id);
            }
        }
        // This is the last client only if nothing is listed or in hand-over after it.
        last = clients_.empty() && removing_ == 0;
    }
    PublishClientList();
    if (last) {
        std::lock_guard<std::mutex> guard(mutex_);
        // Checked again under the mutex, because a client may have been accepted after the lock
        // above was let go.
        if (clients_.empty()) {
            if (family_.stoppedWhenEmpty) {
                state_.store(Trap::STATE_STOPPED);
                PublishValue(Trap::TRAP_STATE, Trap::STATE_STOPPED);
            }
            PublishValue(family_.clientTrap, 0);
        }
    }
    return kRemoved;
}

void ToolServer::DeleteClient(ToolClient* client) {
    // A client that RemoveClient does not find is only logged.
    if (!RemoveClient(client))
        DebugPrintf("%s: cliente %d fora da lista\n", family_.taskName, client->GetId());
}

// Requests.

void ToolServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                          std::uint16_t words) {
    // Answers from others are not requests and are ignored; the family's own codes are served
    // first by OnFamilyIoCtrl.
    if (Status::IsAnswer(code)) return;
    if (OnFamilyIoCtrl(origin, code, data, words)) return;
    switch (code) {
        case IoCtrl::IOCTRL_STATE:
            SendIoCtrlAnswer(origin, code, State());
            return;
        case IoCtrl::IOCTRL_LIST_CLIENTS:
            PublishClientList();
            SendIoCtrlAnswer(origin, code, 1);
            return;
        case IoCtrl::IOCTRL_DISCONNECT: {
            // Without a data word there is no id to remove, so the status is kNoSuchClient.
            const std::uint16_t status =
                words >= 1 ? DisconnectClient(data[0], origin) : kNoSuchClient;
            // A client asking for its own removal is gone: nobody hears the answer.
            if (words == 0 || origin != data[0]) SendIoCtrlAnswer(origin, code, status);
            return;
        }
        default:
            // Unknown codes are answered with status 0.
            SendIoCtrlAnswer(origin, code, 0);
            return;
    }
}

// Sending.

void ToolServer::SendAlways(std::uint16_t kind, std::uint16_t destination, std::uint16_t code,
                            const std::uint16_t* data, std::uint16_t words) {
    // Through the host when one is attached; without one, straight to Mensagens while the kernel
    // runs; otherwise nothing is sent.
    if (GetHost() != nullptr) {
        Objeto::Send(kind, GetId(), destination, code, data, words);
    } else if (KernelState::IsRunning()) {
        Mensagens::Send(nullptr, GetId(), destination, kind, code, data, words);
    }
}

void ToolServer::PublishValue(std::uint16_t code, std::uint16_t value) {
    SendAlways(MSG_TRAP, ObjectId::APP_BROADCAST, code, &value, 1);
}

void ToolServer::PublishText(std::uint16_t code, std::string_view text) {
    // The text is packed into words by ToolText::Pack before it is sent.
    const auto words = ToolText::Pack(text);
    SendAlways(MSG_TRAP, ObjectId::APP_BROADCAST, code, words.data(),
               static_cast<std::uint16_t>(words.size()));
}

/*
 * Connects the console's message system to the exchange's link. Frames from the link are handled
 * in OnLinkMessage: the login answer, FRM_DATA (decoded and posted), and FRM_RECONNECT. Messages
 * bound for the exchange arrive in OnMessage and go out as FRM_DATA. After a login is accepted,
 * outgoing messages are held until the register list asked of APP_PONTE_STATUS has been sent, and
 * then they are forwarded in the order they came. A lost link or a lost login publishes the
 * offline state and sends IOCTRL_START to the server. busy_ lets the destructor wait for handlers
 * still running.
 */
#include "Drivers/Io/PonteClient.h"

#include "Drivers/Io/LinkChangeLog.h"
#include "Drivers/Io/PonteFrame.h"
#include "Drivers/Io/PonteServer.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "RTOS/KernelState.h"
#include "RTOS/Task.h"
#include "Util/ConsoleTrace.h"
#include "Util/LogLimiter.h"
#include "Util/Trace.h"

// Marks a link message being handled, for the destructor.
class PonteClient::BusyScope {
public:
    // Raises busy_ for the life of the scope and lowers it on every way out, early returns
    // included.
    explicit BusyScope(std::atomic<int>& busy) : busy_(busy) { busy_.fetch_add(1); }
    ~BusyScope() { busy_.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<int>& busy_;
};

PonteClient::PonteClient(std::uint16_t id, PonteServer& server)
    : Aplicacao(id, nullptr), server_(server) {}

PonteClient::~PonteClient() {
    // Waits in steps of kBusyWaitMs until no OnLinkMessage is running. The trace is then withdrawn
    // from ConsoleTrace before it is freed, all under traceLock_.
    while (busy_.load() > 0)
        Task::Sleep(kBusyWaitMs);
    std::lock_guard<std::mutex> guard(traceLock_);
    ConsoleTrace::Withdraw(trace_.get());
    trace_.reset();
}

void PonteClient::Post(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind,
                       std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // Posting happens only while the kernel runs; at any other time the message is dropped without
    // a word.
    if (!KernelState::IsRunning()) return;
    Mensagens::Send(nullptr, origin, destination, kind, code, data, words);
}

void PonteClient::LeaveStartupWhenNotStarted() {
    if (!IsStarted()) Startup::Unregister(GetId());
}

bool PonteClient::HasTrace() {
    std::lock_guard<std::mutex> guard(traceLock_);
    return trace_ != nullptr;
}

void PonteClient::TextTrace(const char* text) {
    std::lock_guard<std::mutex> guard(traceLock_);
    if (trace_) trace_->Printf("%s", text);
}

void PonteClient::DumpTrace(char direction, const std::uint16_t* words, std::size_t count) {
    std::lock_guard<std::mutex> guard(traceLock_);
    if (trace_) trace_->DumpWords(direction, words, count);
}

void PonteClient::SetTrace(bool on) {
    std::lock_guard<std::mutex> guard(traceLock_);
    if (!on) {
        // Turning the trace off withdraws it before resetting it. Turning it on a second time
        // keeps the trace that already exists.
        ConsoleTrace::Withdraw(trace_.get());
        trace_.reset();
        return;
    }
    if (!trace_) {
        trace_ = std::make_unique<Trace>("PABX", server_.Name().c_str(), "Pabx");
        // The link's trace is the console's: alarm mails attach a sample of it.
        ConsoleTrace::Register(trace_.get());
    }
}

void PonteClient::SetFlags(std::uint16_t flags) {
    flags_.store(flags);
    // The flags reach the exchange at once only when logged in. Otherwise they are stored, and
    // OnLoginAnswer sends them in its FRM_CONNECT.
    if (IsLoggedIn()) SendFrame(PonteFrame::FRM_CONNECT, &flags, 1);
}

void PonteClient::Reset() {
    loggedIn_.store(0);
    DebugPrintf("PonteClient::Reset\n");
}

int PonteClient::Stop() {
    // stopping_ is set first, so OnLinkLost, OnLinkMessage, OnMessage and ReportRunning, which all
    // check Stopping(), stop acting from here on.
    stopping_.store(true);
    SetTrace(false);
    LeaveStartupWhenNotStarted();
    return 1;
}

void PonteClient::OnStart() {
    if (Stopping()) return;
    StartLink();
}

void PonteClient::TryLogin() {
    if (IsLoggedIn()) return;
    // Sends a login while tries remain and spends one each time. When none are left, the link is
    // reported lost with a fixed cause and the tries are refilled for the next round.
    if (loginTries_ > 0) {
        --loginTries_;
        SendLogin();
        return;
    }
    OnLinkLost("login sem resposta da central");
    loginTries_ = kLoginTries;
}

void PonteClient::SendLogin() {
    // Every login attempt publishes offline, stopped and starting, in that order, before the
    // password goes out.
    server_.Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
    server_.Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    server_.Publish(Trap::TRAP_STATE, Trap::STATE_STARTING);
    const std::vector<std::uint16_t> senha = server_.Senha();
    std::uint16_t login[PonteFrame::kLoginWords];
    PonteFrame::LoginWords(senha.data(), senha.size(), login);
    SendFrame(PonteFrame::FRM_LOGIN, login, PonteFrame::kLoginWords);
    TextTrace("Enviando Senha...");
}

void PonteClient::OnConnected() {
    DebugPrintf("PonteClient::OnConnected\n");
    SendLogin();
}

bool PonteClient::ReportRunning(const std::function<void()>& report) {
    // The report runs under stateLock_, the lock OnLinkLost and OnReconnect hold while they clear
    // the login, so it sees the link either before or after a loss and never half-way through one.
    std::lock_guard<std::mutex> guard(stateLock_);
    if (!IsLoggedIn() || Stopping()) return false;
    report();
    return true;
}

void PonteClient::OnLinkLost(const char* cause) {
    // A client that its server is taking down has nothing to tell: its server says the link
    // stopped, and makes the next client when it means to.
    if (Stopping()) return;
    // The cause is noted before anything else, so the LinkChangeLog attaches it to the stop the
    // server reports next.
    LinkChangeLog::Shared().NoteCause(cause);
    TextTrace("Conexao caiu");
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        Reset();
        LeaveStartupWhenNotStarted();
        server_.Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
        server_.Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    }
    // IOCTRL_START is sent outside stateLock_ and asks the server to start a link again.
    SendIoCtrl(server_.GetId(), IoCtrl::IOCTRL_START, nullptr, 0);
    SetTrace(false);
}

void PonteClient::OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                                std::uint16_t count) {
    BusyScope busy(busy_);
    if (Stopping()) return;
    switch (code) {
        case PonteFrame::FRM_LOGIN:
            OnLoginAnswer(words, count);
            break;
        case PonteFrame::FRM_DATA:
            // FRM_DATA that comes before the login has its data dropped; only a login is sent.
            if (!IsLoggedIn()) {
                // The exchange talks to a console it does not know: log in at once.
                SendLogin();
                break;
            }
            OnData(words, count);
            break;
        case PonteFrame::FRM_RECONNECT:
            OnReconnect();
            break;
        default:
            RepeatableLogLine("PonteClient mensagem ignorada", LogLevel::Info,
                              "PonteClient %d: mensagem %d da ponte ignorada", GetId(), code);
            break;
    }
}

void PonteClient::OnLoginAnswer(const std::uint16_t* words, std::uint16_t count) {
    const PonteFrame::LoginAnswer answer = PonteFrame::ReadLoginAnswer(words, count);
    if (!answer.accepted) {
        loggedIn_.store(0);
        TextTrace("Senha Rejeitada");
        SendTrapValue(Trap::TRAP_ERROR, Trap::LINK_ERR_PASSWORD);
        server_.Publish(Trap::TRAP_STATE, Trap::STATE_REFUSED);
        return;
    }
    // Once level, the registering flag and the login word are stored, OnMessage holds outgoing
    // messages until OnIoCtrlAnswer gets the register list that is asked for below.
    level_.store(answer.level);
    registering_.store(true);
    loggedIn_.store(words[0]);
    // The login is the client's start: the sequencer stops repeating it.
    Aplicacao::OnStart();
    DebugPrintf("FRM_CONNECT\n");
    const std::uint16_t flags = flags_.load();
    SendFrame(PonteFrame::FRM_CONNECT, &flags, 1);
    TextTrace("Senha Aceita");
    SendIoCtrl(ObjectId::APP_PONTE_STATUS, IoCtrl::GET_APP_TO_REGISTER, nullptr, 0);
}

void PonteClient::OnData(const std::uint16_t* words, std::uint16_t count) {
    const std::uint16_t level = level_.load();
    PonteFrame::Data d;
    // The login's level selects how the data is decoded. Short data and data that grows too large
    // when expanded are dropped, with a repeatable log line.
    switch (PonteFrame::ReadData(level, codecIn_, words, count, scratchIn_, d)) {
        case PonteFrame::ReadResult::kOk:
            break;
        case PonteFrame::ReadResult::kShort:
            RepeatableLogLine("PonteClient FRM_DATA curto", LogLevel::Info,
                              "PonteClient %d: FRM_DATA curto descartado (%d palavras)", GetId(),
                              count);
            return;
        case PonteFrame::ReadResult::kTooLarge:
            RepeatableLogLine("PonteClient FRM_DATA grande demais", LogLevel::Info,
                              "PonteClient %d: FRM_DATA expandido maior que o limite descartado",
                              GetId());
            return;
    }
    if (ObjectId::IsConsole(d.origin)) {
        // The exchange speaks for its own applications only: a message that claims to come from
        // a console object (one that could, say, ask the console to shut down) is not posted.
        RepeatableLogLine("PonteClient FRM_DATA do console", LogLevel::Info,
                          "PonteClient %d: FRM_DATA com origem %d do console descartado", GetId(),
                          d.origin);
    } else if (PonteFrame::ShouldPost(level, d.kind, d.destination)) {
        Post(d.origin, d.destination, d.kind, d.code, d.data, d.words);
    }
    // Every decoded frame is traced, including one dropped for its console origin or not posted
    // because ShouldPost refused it. The trace code is the level times 4, so level 2 gives 8.
    Post(GetId(), ObjectId::APP_REMOTE_TRACER_SERVER, MSG_PABX_TRACE,
         static_cast<std::uint16_t>(level * 4), d.frame, d.frameWords);
    DumpTrace('I', d.frame, d.frameWords);
    lastData_.store(Clock::Tick());
}

void PonteClient::OnReconnect() {
    LinkChangeLog::Shared().NoteCause("login perdido (FRM_RECONNECT da central)");
    TextTrace("Login perdido");
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        // The login is cleared under stateLock_ so that ReportRunning cannot report a running link
        // during the change.
        loggedIn_.store(0);
        server_.Publish(Trap::TRAP_STATE, Trap::STATE_REFUSED);
        server_.Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
        server_.Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    }
    LeaveStartupWhenNotStarted();
    SendIoCtrl(server_.GetId(), IoCtrl::IOCTRL_START, nullptr, 0);
    DebugPrintf("FRM_RECONNECT\n");
}

void PonteClient::OnMessage(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                            std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // Messages addressed to this client go to the base class. Registrations bound for
    // APP_PONTE_STATUS are noted whether or not a login exists.
    if (destination == GetId()) {
        Aplicacao::OnMessage(kind, origin, destination, code, data, words);
        return;
    }
    if (kind == MSG_IOCTRL && destination == ObjectId::APP_PONTE_STATUS &&
        (code == IoCtrl::IOCTRL_APP_REGISTER || code == IoCtrl::IOCTRL_APP_UNREGISTER)) {
        OnRegistrationSeen(code, data, words);
        return;
    }
    if (!IsLoggedIn() || Stopping()) {
        // With no login, or while stopping, the message is dropped and anything held is discarded
        // along with it.
        DropHeld();
        return;
    }
    if (!PonteFrame::ShouldForward(kind, origin, destination)) return;
    if (registering_.load()) {
        Hold(kind, origin, destination, code, data, words);
        return;
    }
    Forward(kind, origin, destination, code, data, words);
}

void PonteClient::Hold(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                       std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // Past kMaxHeldMessages messages or kMaxHeldWords words, messages are dropped for good. The
    // drop is reported once, until DropHeld clears the flag.
    if (held_.size() >= kMaxHeldMessages || heldWords_ + words > kMaxHeldWords) {
        if (!heldOverflow_) {
            TracerPrintf("PonteClient %d: mensagens para a central descartadas durante o registro",
                         GetId());
            heldOverflow_ = true;
        }
        return;
    }
    held_.push_back(
        {kind, origin, destination, code, std::vector<std::uint16_t>(data, data + words)});
    heldWords_ += words;
}

void PonteClient::DropHeld() {
    held_.clear();
    heldWords_ = 0;
    heldOverflow_ = false;
}

void PonteClient::Forward(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
                          std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    // When BuildData fails, an error is raised and nothing is sent or traced.
    if (!PonteFrame::BuildData(level_.load(), codecOut_, kind, origin, destination, code, data,
                               words, plainOut_, wireOut_)) {
        Erro(100, "Tamanho do pacote maior que o esperado");
        return;
    }
    SendFrame(PonteFrame::FRM_DATA, wireOut_.data(), static_cast<std::uint16_t>(wireOut_.size()));
    const auto plainWords = static_cast<std::uint16_t>(plainOut_.size());
    Post(GetId(), ObjectId::APP_REMOTE_TRACER_SERVER, MSG_PABX_TRACE, OtherCode::PABX_TRACE_DATA,
         plainOut_.data(), plainWords);
    DumpTrace('O', plainOut_.data(), plainOut_.size());
}

void PonteClient::OnRegistrationSeen(std::uint16_t code, const std::uint16_t* data,
                                     std::uint16_t words) {
    // 10204 passes on only requests that name an id.
    if (words == 0) return;
    // A request is recorded per id even when it was not sent. The server's copy is matched in
    // arrival order: if the request was sent, the copy is skipped; if it was not, OnIoCtrl sends
    // the copy when logged in.
    const bool sent = IsLoggedIn() && !Stopping();
    if (sent) SendRegistration(code, data, words);
    std::deque<bool>& seen = registrationsSeen_[data[0]];
    // Past kMaxRegistrationsSeen entries, the id's whole queue is cleared. Copies that arrive
    // later for that id are then taken as unseen and sent again when logged in.
    if (seen.size() >= kMaxRegistrationsSeen) {
        TracerPrintf("PonteClient %d: registros do id %d sem copia do servidor descartados",
                     GetId(), data[0]);
        seen.clear();
    }
    seen.push_back(sent);
}

void PonteClient::SendRegistration(std::uint16_t code, const std::uint16_t* data,
                                   std::uint16_t words) {
    SendFrame(code == IoCtrl::IOCTRL_APP_REGISTER ? PonteFrame::FRM_APP_REGISTER
                                                  : PonteFrame::FRM_APP_UNREGISTER,
              data, words);
}

bool PonteClient::TakeRegistrationSeen(std::uint16_t id) {
    // Takes the oldest entry for the id and removes the id once its queue is empty. With no entry
    // the answer is false, so an unmatched copy gets sent.
    auto it = registrationsSeen_.find(id);
    if (it == registrationsSeen_.end()) return false;
    const bool sent = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) registrationsSeen_.erase(it);
    return sent;
}

void PonteClient::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                           std::uint16_t words) {
    switch (code) {
        case IoCtrl::IOCTRL_APP_REGISTER:
        case IoCtrl::IOCTRL_APP_UNREGISTER: {
            if (words == 0) return;
            // The server's copy of a request this client saw going by: its place on the link
            // was taken then, and a repeat now could undo a later request for the same id.
            if (origin == server_.GetId() && TakeRegistrationSeen(data[0])) return;
            // Requests from other origins, and copies that match nothing or match a request that
            // was not sent, go to the exchange only while logged in.
            if (IsLoggedIn()) SendRegistration(code, data, words);
            return;
        }
        // These codes are taken here and do nothing.
        case IoCtrl::GET_APP_TO_REGISTER:
        case IoCtrl::IOCTRL_ERROR:
            return;
        default:
            Aplicacao::OnIoCtrl(origin, code, data, words);
            return;
    }
}

void PonteClient::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                                 const std::uint16_t* data, std::uint16_t words) {
    // Only the answer of APP_PONTE_STATUS to GET_APP_TO_REGISTER is handled here; any other answer
    // goes to the base class.
    if (origin != ObjectId::APP_PONTE_STATUS || code != IoCtrl::GET_APP_TO_REGISTER) {
        Aplicacao::OnIoCtrlAnswer(origin, code, status, data, words);
        return;
    }
    if (!IsLoggedIn() || Stopping()) {
        DropHeld();
        return;
    }
    // Each id in the answer goes out as its own one-word FRM_APP_REGISTER.
    for (std::uint16_t i = 0; i < words; ++i) {
        SendFrame(PonteFrame::FRM_APP_REGISTER, &data[i], 1);
        DebugPrintf("FRM_APP_REGISTER %d\n", data[i]);
    }
    // The ids are known to the exchange now: what was held goes, in the order it came.
    registering_.store(false);
    // The held list is swapped out before DropHeld, so the loop forwards the old messages while
    // held_ is left empty and its overflow flag reset.
    std::vector<HeldMessage> held;
    held.swap(held_);
    DropHeld();
    for (const HeldMessage& m : held)
        Forward(m.kind, m.origin, m.destination, m.code, m.data.data(),
                static_cast<std::uint16_t>(m.data.size()));
    // Also with nothing to register: a logged-in link is running.
    SendIoCtrl(server_.GetId(), IoCtrl::IOCTRL_SET, nullptr, 0);
}

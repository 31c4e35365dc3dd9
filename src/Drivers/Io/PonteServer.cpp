/*
 * Runs one bridge link's server side: it keeps the link's parameter blocks, makes and deletes its
 * single client on a router of its own, and turns the client's reports into state traps. Parameter
 * changes arrive through OnMemoriaChanged and may delete and remake the client or ask the variant
 * to react, while requests arrive through OnIoCtrl, where IOCTRL_START deletes the client and asks
 * ResetClient for a new one. MakeClient makes a client at once or after a pause held in
 * createTimer_ and pendingId_, which OnTimer and DropClient clear. The password is copied under
 * senhaLock_ so that Senha can be read from other threads.
 */
#include "Drivers/Io/PonteServer.h"

#include <algorithm>

#include "Drivers/Io/Hdlc/HdlcFramer.h"
#include "Drivers/Io/PonteClient.h"
#include "Drivers/Io/PonteFrame.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"

namespace {

// "6092", two characters a word, low byte first.
const std::vector<std::uint16_t> kDefaultSenha = {0x3036, 0x3239, 0x0000};

// True only when the block has a first word and that word is nonzero, so an empty block counts as
// off.
bool FirstWordSet(const std::vector<std::uint16_t>& block) {
    return !block.empty() && block[0] != 0;
}

// Zero and APP_NONE are both rejected, so MakeClient refuses them and DropClient never frees them.
bool IsValidId(std::uint16_t id) {
    return id != 0 && id != ObjectId::APP_NONE;
}

}  // namespace

// The router is started before anything is put on it, and each parameter block is bound to its
// member vector. The link block's key comes from the variant through linkBloco.
PonteServer::PonteServer(std::uint16_t id, const char* name, std::uint16_t linkBloco)
    : Aplicacao(id, nullptr), name_(name), router_(name), linkBloco_(linkBloco) {
    router_.Start();
    AddMemoria(ParamKey::PARAM_SERVER_ENABLED, enabledBlock_);
    AddMemoria(linkBloco_, link_);
    AddMemoria(ParamKey::PARAM_TRACE, trace_);
    AddMemoria(ParamKey::PARAM_SENHA, senha_);
    AddMemoria(ParamKey::PARAM_TRACE_HDLC, traceHdlc_);
    // Registers with the sequencer using kStartTimeoutMs (0) and kStartRetryMs (15000 ms) and no
    // delay.
    RegisterStartup(kStartTimeoutMs, kStartRetryMs, 0);
}

void PonteServer::AttachTo(Bridge& host) {
    SetHost(&host);
    SetTrapListener(true);
    // The stopped state goes out right after joining as a trap listener, so listeners learn of
    // this server from its first moment on the host.
    Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
}

PonteServer::~PonteServer() {
    // Usually detached by its owner already: the trap goes straight into the pool.
    if (KernelState::IsRunning()) {
        const std::uint16_t gone = Trap::STATE_GONE;
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_STATE,
                        &gone, 1);
    }
    // Only a server that has not started yet still waits in the sequencer, so only then is its
    // registration withdrawn.
    if (!IsStarted()) Startup::Unregister(GetId());
    if (createTimer_ != ObjectId::APP_NONE) StopTimer(createTimer_);
    DropClient(false);
    // The router stops last, once the client hosted on it is gone.
    router_.Stop();
}

bool PonteServer::Enabled() {
    return FirstWordSet(enabledBlock_);
}

std::vector<std::uint16_t> PonteServer::Senha() {
    // The caller gets a copy taken under the lock, so it never sees the vector while
    // OnMemoriaChanged reassigns it.
    std::lock_guard<std::mutex> guard(senhaLock_);
    return senhaCopy_;
}

void PonteServer::Publish(std::uint16_t trap, std::uint16_t value) {
    SendTrapValue(trap, value);
}

void PonteServer::DropClient(bool keepId) {
    // A pending delayed creation is cancelled first, and its reserved id is freed unless keepId.
    if (createTimer_ != ObjectId::APP_NONE) {
        StopTimer(createTimer_);
        createTimer_ = ObjectId::APP_NONE;
        if (!keepId && IsValidId(pendingId_)) ControleDeId::FreeId(pendingId_);
        pendingId_ = ObjectId::APP_NONE;
    }
    while (client_) {
        DebugPrintf("PonteServer::DelClient\n");
        // The id is read while the client still exists, since it is needed after the client is
        // reset.
        const std::uint16_t id = client_->GetId();
        // Stopped first (its link threads end), then detached, so that neither its link nor its
        // router is inside it while it goes.
        client_->Stop();
        client_->SetHost(nullptr);
        if (!keepId) ControleDeId::FreeId(id);
        client_.reset();
    }
}

// The id is always freed and stopped and offline are always reported, even when there was no
// client.
void PonteServer::DelClient() {
    DropClient(false);
    state_ = Trap::STATE_STOPPED;
    Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
    Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
}

void PonteServer::MakeClient(std::uint16_t id, std::uint32_t delayMs) {
    // With an invalid id nothing is made and nothing is freed.
    if (!IsValidId(id)) {
        TracerPrintf("%s: sem id dinâmico para o cliente", name_.c_str());
        return;
    }
    // After capping by ClientPause, a nonzero pause is spent on a timer that holds the id in
    // pendingId_. If the timer cannot start, the client is made at once instead.
    delayMs = ClientPause(delayMs);
    if (delayMs > 0) {
        pendingId_ = id;
        createTimer_ = StartTimer(delayMs);
        if (createTimer_ != ObjectId::APP_NONE) return;
        pendingId_ = ObjectId::APP_NONE;
    }
    client_ = CreateClient(id);
    if (!client_) {
        // A failed CreateClient frees the id so it is not lost.
        ControleDeId::FreeId(id);
        return;
    }
    // Attached (receiving every message) only now that it is whole.
    client_->SetHost(&router_, true);
    client_->OnAttached();
    // Records the link block this client was made with; OnMemoriaChanged compares later writes
    // against it.
    linkActive_ = link_;
    std::uint32_t timeout = 0;
    std::uint32_t retry = 0;
    std::uint32_t delay = 0;
    // The variant fills in the three values; any it leaves untouched stay 0.
    ClientRegistration(timeout, retry, delay);
    SetUpClient(timeout, retry, delay);
}

void PonteServer::SetUpClient(std::uint32_t timeoutMs, std::uint32_t retryMs,
                              std::uint32_t delayMs) {
    if (!client_) return;
    // The server's current trace and frame flags are copied in, so a client made after a trace
    // change still starts with them.
    client_->SetTrace(traceOn_);
    client_->SetFlags(flags_);
    // An earlier registration of a client that has not started is withdrawn so the new one
    // replaces it. Only retry and delay are capped by ClientPause; the time-out is not.
    if (!client_->IsStarted()) Startup::Unregister(client_->GetId());
    client_->RegisterStartup(timeoutMs, ClientPause(retryMs), ClientPause(delayMs));
}

std::uint32_t PonteServer::ClientPause(std::uint32_t ms) {
    const std::uint32_t longest = longestClientPauseMs_.load();
    // kGiveUp passes through untouched, so the cap never turns a give-up into a real pause. With
    // the cap at 200, 15000 becomes 200 and 50 stays 50; with the cap at 0 every value stays as it
    // is.
    if (longest == 0 || ms == Startup::kGiveUp) return ms;
    return longest < ms ? longest : ms;
}

void PonteServer::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    // Ignores every timer except the pending create timer.
    if (timerId != createTimer_ || createTimer_ == ObjectId::APP_NONE) return;
    StopTimer(createTimer_);
    createTimer_ = ObjectId::APP_NONE;
    const std::uint16_t id = pendingId_;
    // The timer and id are cleared before MakeClient. With a delay of 0, ClientPause returns 0, so
    // the client is made at once.
    pendingId_ = ObjectId::APP_NONE;
    if (client_) {
        // A client was made meanwhile: the waiting id is not needed.
        ControleDeId::FreeId(id);
        return;
    }
    MakeClient(id, 0);
}

void PonteServer::UpdateFlags() {
    // The trace flag is set while at least one user wants tracing. The trace parameter counts as
    // one user, and each nonzero TRAP_TRACER_CLIENTS report adds one. With the parameter on and
    // one tracer client the count is 2; once both leave it is 0 and the flag clears. Other bits of
    // flags_ are kept.
    if (traceUsers_ > 0) {
        flags_ = static_cast<std::uint16_t>(flags_ | PonteFrame::FRM_FLAG_TRACE);
    } else {
        flags_ = static_cast<std::uint16_t>(flags_ & ~PonteFrame::FRM_FLAG_TRACE);
    }
    if (client_) client_->SetFlags(flags_);
}

void PonteServer::OnStart() {
    Aplicacao::OnStart();
    // enabled_ starts at kStateUnset and is fixed here, so later PARAM_SERVER_ENABLED writes act
    // only on a real flip.
    enabled_ = Enabled() ? 1 : 0;
    // clientStarted_ guards this, so a second OnStart does not make a second client.
    if (Enabled() && !clientStarted_) {
        clientStarted_ = true;
        ResetClient();
    }
}

void PonteServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                           std::uint16_t words) {
    switch (code) {
        case IoCtrl::IOCTRL_APP_REGISTER:
        case IoCtrl::IOCTRL_APP_UNREGISTER:
            // Forwarded only when there is an id word and a client; no answer goes back.
            if (words > 0 && client_) SendIoCtrl(client_->GetId(), code, data, words);
            return;
        case IoCtrl::IOCTRL_CONNECTED: {
            // Connected means logged in, which may come before the client reports its link
            // running.
            const std::uint16_t up = client_ && client_->IsLoggedIn() ? 1 : 0;
            SendIoCtrlAnswer(origin, code, up);
            return;
        }
        case IoCtrl::IOCTRL_START:
            // Only an enabled server restarts. The traps are published here and again inside
            // DelClient, and then ResetClient makes a new client. The answer 0 goes back whether
            // or not the server is enabled.
            if (Enabled()) {
                state_ = Trap::STATE_STOPPED;
                Publish(Trap::TRAP_STATE, Trap::STATE_STOPPED);
                Publish(Trap::TRAP_CONNECT, Trap::TRAP_OFFLINE);
                DelClient();
                ResetClient();
            }
            SendIoCtrlAnswer(origin, code, 0);
            return;
        case IoCtrl::IOCTRL_SET:
            // Only the current client reports the link running, and only while it is logged
            // in: a stale report of a client deleted meanwhile, or of one that lost its link
            // after it sent the report, would show a link that is not there.
            if (client_ && origin == client_->GetId()) {
                // The callback marks the client started, so a later OnStart makes no new client,
                // and then records and publishes running and online.
                client_->ReportRunning([this] {
                    Aplicacao::OnStart();
                    clientStarted_ = true;
                    DebugPrintf("PonteServer IOCTRL_SET\n");
                    state_ = Trap::STATE_RUNNING;
                    Publish(Trap::TRAP_STATE, Trap::STATE_RUNNING);
                    Publish(Trap::TRAP_CONNECT, Trap::TRAP_ONLINE);
                });
            }
            SendIoCtrlAnswer(origin, code, 0);
            return;
        case IoCtrl::IOCTRL_STATE:
            SendIoCtrlAnswer(origin, code, state_);
            return;
        case IoCtrl::IOCTRL_ERROR:
            // Errors get no answer.
            return;
        default:
            // Unknown codes go to the variant first; only those it does not take are answered with
            // 0.
            if (OnVariantIoCtrl(origin, code, data, words)) return;
            SendIoCtrlAnswer(origin, code, 0);
            return;
    }
}

void PonteServer::OnTrap(std::uint16_t /*origin*/, std::uint16_t code, const std::uint16_t* data,
                         std::uint16_t words) {
    // Only TRAP_TRACER_CLIENTS with at least one word counts.
    if (code != Trap::TRAP_TRACER_CLIENTS || words < 1) return;
    if (data[0] != 0) {
        ++traceUsers_;
    } else if (traceUsers_ > 0) {
        --traceUsers_;
    }
    UpdateFlags();
}

void PonteServer::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                   std::uint16_t words) {
    // An empty block counts as off.
    const bool on = words > 0 && data[0] != 0;
    if (bloco == ParamKey::PARAM_SENHA) {
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(senhaLock_);
            // std::equal with four iterators also compares lengths, so a password that only grows
            // or shrinks counts as changed.
            changed = !std::equal(senhaCopy_.begin(), senhaCopy_.end(), data, data + words);
            senhaCopy_.assign(data, data + words);
        }
        // A new password is tried at once: the client logs in again with it (a client that was
        // refused would otherwise wait for its next retry, a logged-in one for the next loss).
        if (changed && IsStarted() && client_ && Enabled()) OnLinkConfigChanged();
        return;
    }
    if (bloco == ParamKey::PARAM_TRACE) {
        // traceOn_ makes the parameter count as at most one trace user, however often it is
        // written as on.
        if (on && !traceOn_) {
            traceOn_ = true;
            ++traceUsers_;
        } else if (!on && traceOn_) {
            traceOn_ = false;
            if (traceUsers_ > 0) --traceUsers_;
        }
        UpdateFlags();
        if (client_) client_->SetTrace(traceOn_);
        return;
    }
    if (bloco == ParamKey::PARAM_TRACE_HDLC) {
        HdlcFramer::SetTraceSwitch(on);
        return;
    }
    if (bloco == ParamKey::PARAM_SERVER_ENABLED) {
        // Before the start the value is only kept in the block, and OnStart reads it from there.
        if (!IsStarted()) return;
        const std::uint16_t now = on ? 1 : 0;
        if (now == enabled_) return;
        enabled_ = now;
        // A flip in either direction deletes the client; only a flip to on makes a new one.
        DelClient();
        if (on) {
            clientStarted_ = true;
            ResetClient();
        }
        return;
    }
    if (bloco == linkBloco_) {
        // Before the start the current block is simply taken as the one the client uses.
        if (!IsStarted()) {
            linkActive_ = link_;
            return;
        }
        // Writing the same contents does nothing, so the variant is not told of unchanged
        // settings.
        if (link_ == linkActive_) return;
        linkActive_ = link_;
        OnLinkConfigChanged();
    }
}

// Gives each block its default: traces off, the default password, and the server enabled only for
// the serial server's id. The link block's default comes from the variant and every other block's
// from the base.
bool PonteServer::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    switch (bloco) {
        case ParamKey::PARAM_TRACE:
        case ParamKey::PARAM_TRACE_HDLC:
            out = {0};
            return true;
        case ParamKey::PARAM_SENHA:
            out = kDefaultSenha;
            return true;
        case ParamKey::PARAM_SERVER_ENABLED:
            out = {static_cast<std::uint16_t>(GetId() == ObjectId::APP_PONTE_SERIAL ? 1 : 0)};
            return true;
        default:
            break;
    }
    if (bloco == linkBloco_) {
        out = GetDefaultLinkConfig();
        return true;
    }
    return Aplicacao::GetMemoriaDefault(bloco, out);
}

#include "Aplicativos/Interfaces/Mail/MailServer.h"

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Startup.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/SiteGlobals.h"

namespace {

constexpr const char* kClientRouterName = "MailServerClient";

std::uint32_t U32(const std::vector<std::uint16_t>& words, std::size_t at) {
    return static_cast<std::uint32_t>(words[at]) |
           (static_cast<std::uint32_t>(words[at + 1]) << 16);
}

}  // namespace

MailServer::MailServer(std::uint16_t id, Bridge* host, const MailTimings& timings)
    : AplicacaoConectadaPabx(id, host), timings_(timings) {
    AddMemoria(PARAM_MAIL_REMETENTES, remetentes_);
    AddMemoria(PARAM_MAIL_ALARMES, alarmes_);
    AddMemoria(PARAM_MAIL_CONTAS, contas_);
    AddMemoria(PARAM_MAIL_CONFIG, config_);
    SetState(Trap::STATE_STOPPED);
    RegisterStartup(kStartupWaitMs, Startup::kGiveUp, 0);
}

MailServer::~MailServer() {
    // Normally detached by its loader already; nothing may reach it while it goes.
    SetHost(nullptr);
    DeleteClient();
    if (clientId_ != 0xFFFF) ControleDeId::FreeId(clientId_);
    state_ = Trap::STATE_GONE;
    const std::uint16_t value = state_;
    if (KernelState::IsRunning()) {
        // Detached: the notice goes straight into the pool.
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_STATE,
                        &value, 1);
    }
    router_.reset();
}

void MailServer::SetState(std::uint16_t state) {
    state_ = state;
    SendTrapValue(Trap::TRAP_STATE, state);
}

bool MailServer::GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) {
    switch (bloco) {
        case PARAM_MAIL_CONFIG:
        case PARAM_MAIL_CONTAS:
        case PARAM_MAIL_ALARMES:
        case PARAM_MAIL_REMETENTES:
            out.clear();
            return true;
        default:
            return false;
    }
}

void MailServer::OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                                  std::uint16_t words) {
    const std::vector<std::uint16_t> copy(data, data + (data != nullptr ? words : 0));
    {
        std::lock_guard<std::mutex> guard(settingsMutex_);
        if (bloco == PARAM_MAIL_CONTAS) accounts_ = copy;
        if (bloco == PARAM_MAIL_ALARMES) alarms_ = copy;
        if (bloco == PARAM_MAIL_REMETENTES) senders_ = copy;
    }
    if (bloco == PARAM_MAIL_CONTAS) {
        for (const auto& user : MailAccount::FullPasswordUsers(copy))
            TracerPrintf(
                "<Mail>:a senha da conta '%s' tem %zu caracteres, e um login por email "
                "usa só os %zu primeiros: essa conta nunca entra por email",
                MailAddress::CleanText(user, MailAccount::kUserBytes).c_str(),
                MailAccount::kPasswordBytes, MailAccount::kPasswordBytes - 1);
    }
    if (bloco == PARAM_MAIL_CONFIG) CreateClient();
}

void MailServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* /*data*/,
                          std::uint16_t /*words*/) {
    switch (code) {
        case IoCtrl::IOCTRL_START:
            CreateClient();
            SendIoCtrlAnswer(origin, code, 1);
            break;
        case IoCtrl::IOCTRL_STATE:
            SendIoCtrlAnswer(origin, code, state_);
            break;
        default:
            SendIoCtrlAnswer(origin, code, 0);
            break;
    }
}

MailServer::Config MailServer::ParseConfig(const std::vector<std::uint16_t>& words) {
    Config c;
    if (words.size() < kConfigWords) return c;
    c.pollMs = U32(words, 0);
    c.pop3Host = MailAccount::TextAt(words, 4, kHostBytes);
    c.smtpHost = MailAccount::TextAt(words, 4 + kHostBytes, kHostBytes);
    c.heloName = MailAccount::TextAt(words, 4 + 2 * kHostBytes, kHostBytes);
    c.user = MailAccount::TextAt(words, 4 + 3 * kHostBytes, kHostBytes);
    c.password = MailAccount::TextAt(words, 4 + 4 * kHostBytes, kHostBytes);
    return c;
}

void MailServer::DeleteClient() {
    if (!client_) return;
    // The client lives on its own router: detached first, so that nothing reaches it while it
    // goes.
    client_->SetHost(nullptr);
    client_.reset();
}

void MailServer::CreateClient() {
    if (config_.size() < kConfigWords) return;
    DeleteClient();
    if (clientId_ == 0xFFFF) {
        clientId_ = ControleDeId::AllocId();
        if (clientId_ == 0 || clientId_ == 0xFFFF) {
            clientId_ = 0xFFFF;
            TracerPrintf("<Mail>:sem id livre para o cliente de email");
            return;
        }
    }
    if (!router_) {
        router_ = std::make_unique<Router>(kClientRouterName);
        router_->Start();
    }
    client_ = std::make_unique<MailClient>(clientId_, router_.get(), *this, ParseConfig(config_),
                                           SiteGlobals::MailLogDirectory(), timings_);
    client_->StartTasks();
}

bool MailServer::CheckAccount(const std::string& user, const std::string& password) const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::Check(accounts_, user, password);
}

std::uint16_t MailServer::GetAccountFlag(const std::string& user) const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::Flag(accounts_, user);
}

std::vector<MailAccount::Alarm> MailServer::Alarms() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::Alarms(alarms_);
}

bool MailServer::HasAccount(const std::string& user) const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::HasUser(accounts_, user);
}

bool MailServer::IsAuthorisedSender(const std::string& address) const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::IsAuthorised(senders_, address);
}

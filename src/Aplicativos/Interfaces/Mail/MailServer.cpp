/*
 * Runs the mail server application. It owns four parameter memories (senders, alarms, accounts,
 * configuration) and keeps a copy of each under settingsMutex_ for the queries. It builds the
 * MailClient on a router of its own. Each configuration write, and each IOCTRL_START, rebuilds the
 * client. Passwords are located by byte offset: MaskPasswords hides them in a block being read
 * out, and KeepMaskedPasswords restores the stored ones wherever a write carries the masks.
 */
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

// The low word comes first: {0x86A0, 0x0001} gives 100000.
std::uint32_t U32(const std::vector<std::uint16_t>& words, std::size_t at) {
    return static_cast<std::uint32_t>(words[at]) |
           (static_cast<std::uint32_t>(words[at + 1]) << 16);
}

// Where the passwords lie, in bytes: the configuration's one field, and each account's.
constexpr std::size_t kConfigPasswordByte = 4 + 4 * MailServer::kHostBytes;
constexpr std::size_t kAccountPasswordByte = 2 + MailAccount::kUserBytes;

// Byte 0 is the low byte of word 0: in 0x4241, byte 0 is 0x41 and byte 1 is 0x42.
std::uint8_t ByteAt(const std::vector<std::uint16_t>& words, std::size_t at) {
    return static_cast<std::uint8_t>((words[at / 2] >> (8 * (at % 2))) & 0xFF);
}

void PutByte(std::vector<std::uint16_t>& words, std::size_t at, std::uint8_t value) {
    const unsigned shift = 8 * (at % 2);
    words[at / 2] =
        static_cast<std::uint16_t>((words[at / 2] & ~(0xFF << shift)) | (value << shift));
}

// The field of `bytes` bytes at byte `at`, when the words hold all of it.
bool Holds(const std::vector<std::uint16_t>& words, std::size_t at, std::size_t bytes) {
    // The count rounds up to whole words. Example: 4 bytes at byte 5 reach word 4, so (5 + 4 + 1)
    // / 2 = 5 words are needed.
    return (at + bytes + 1) / 2 <= words.size();
}

bool IsMasked(const std::vector<std::uint16_t>& words, std::size_t at, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        if (ByteAt(words, at + i) != static_cast<std::uint8_t>(MailServer::kMaskChar)) return false;
    }
    return true;
}

// A set password becomes its whole field of masks; an empty one stays empty.
void MaskField(std::vector<std::uint16_t>& words, std::size_t at, std::size_t bytes) {
    // A block too short for the field is left as it is. A first byte of 0 marks an empty password,
    // which stays distinguishable from a set one.
    if (!Holds(words, at, bytes) || ByteAt(words, at) == 0) return;
    for (std::size_t i = 0; i < bytes; ++i)
        PutByte(words, at + i, static_cast<std::uint8_t>(MailServer::kMaskChar));
}

void CopyField(std::vector<std::uint16_t>& to, const std::vector<std::uint16_t>& from,
               std::size_t toAt, std::size_t fromAt, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        PutByte(to, toAt + i, ByteAt(from, fromAt + i));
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
    // The client goes before its id is freed and before the router it runs on, which is reset
    // last.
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
    // A null pointer gives an empty copy, whatever `words` says.
    const std::vector<std::uint16_t> copy(data, data + (data != nullptr ? words : 0));
    {
        // Every query below takes this lock, so a reader never sees a half-replaced block.
        std::lock_guard<std::mutex> guard(settingsMutex_);
        if (bloco == PARAM_MAIL_CONFIG) configCopy_ = copy;
        if (bloco == PARAM_MAIL_CONTAS) {
            accounts_ = copy;
            // The generation tells MailLoginLimit which accounts a password was judged wrong
            // against.
            ++accountsGeneration_;
        }
        if (bloco == PARAM_MAIL_ALARMES) alarms_ = copy;
        if (bloco == PARAM_MAIL_REMETENTES) senders_ = copy;
    }
    if (bloco == PARAM_MAIL_CONTAS) {
        // This is traced after the lock is released. Only the cleaned user text is printed, never
        // the password.
        for (const auto& user : MailAccount::FullPasswordUsers(copy))
            TracerPrintf(
                "<Mail>:a senha da conta '%s' tem %zu caracteres, e um login por email "
                "usa só os %zu primeiros: essa conta nunca entra por email",
                MailAddress::CleanText(user, MailAccount::kUserBytes).c_str(),
                MailAccount::kPasswordBytes, MailAccount::kPasswordBytes - 1);
    }
    // Every configuration write replaces the running client with one built from the new settings.
    if (bloco == PARAM_MAIL_CONFIG) CreateClient();
}

void MailServer::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* /*data*/,
                          std::uint16_t /*words*/) {
    switch (code) {
        case IoCtrl::IOCTRL_START:
            CreateClient();
            // The answer is 1 once CreateClient has run, whether or not it made a client.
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
    // A block shorter than kConfigWords gives a default Config.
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
    // Without a full configuration no client is made, and the running one stays.
    if (config_.size() < kConfigWords) return;
    DeleteClient();
    // The id is allocated once and reused by each later client. An id of 0 or 0xFFFF counts as
    // none, and the next call tries again.
    if (clientId_ == 0xFFFF) {
        clientId_ = ControleDeId::AllocId();
        if (clientId_ == 0 || clientId_ == 0xFFFF) {
            clientId_ = 0xFFFF;
            TracerPrintf("<Mail>:sem id livre para o cliente de email");
            return;
        }
    }
    // The router is created and started once. It outlives every client it hosts.
    if (!router_) {
        router_ = std::make_unique<Router>(kClientRouterName);
        router_->Start();
    }
    client_ = std::make_unique<MailClient>(clientId_, router_.get(), *this, ParseConfig(config_),
                                           SiteGlobals::MailLogDirectory(), timings_);
    client_->StartTasks();
}

bool MailServer::CheckAccount(const std::string& user, const std::string& password) const {
    // Each query takes settingsMutex_ because OnMemoriaChanged may replace the copies at any time.
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return MailAccount::Check(accounts_, user, password);
}

std::uint64_t MailServer::AccountsGeneration() const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    return accountsGeneration_;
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

void MailServer::MaskPasswords(std::uint16_t bloco, std::vector<std::uint16_t>& words) {
    if (bloco == PARAM_MAIL_CONFIG) MaskField(words, kConfigPasswordByte, kHostBytes);
    if (bloco != PARAM_MAIL_CONTAS) return;
    // Only whole kAccountWords records are masked. A trailing partial record is left as it is.
    for (std::size_t r = 0; r + MailAccount::kAccountWords <= words.size();
         r += MailAccount::kAccountWords) {
        MaskField(words, 2 * r + kAccountPasswordByte, MailAccount::kPasswordBytes);
    }
}

void MailServer::KeepMaskedPasswords(std::uint16_t bloco, std::vector<std::uint16_t>& words) const {
    std::lock_guard<std::mutex> guard(settingsMutex_);
    if (bloco == PARAM_MAIL_CONFIG) {
        // A masked password is replaced only when the stored copy holds the whole field. Otherwise
        // the masks are stored as written.
        if (Holds(words, kConfigPasswordByte, kHostBytes) &&
            IsMasked(words, kConfigPasswordByte, kHostBytes) &&
            Holds(configCopy_, kConfigPasswordByte, kHostBytes)) {
            CopyField(words, configCopy_, kConfigPasswordByte, kConfigPasswordByte, kHostBytes);
        }
        return;
    }
    if (bloco != PARAM_MAIL_CONTAS) return;
    const std::size_t n = MailAccount::kAccountWords;
    for (std::size_t r = 0; r + n <= words.size(); r += n) {
        const std::size_t at = 2 * r + kAccountPasswordByte;
        // Only a password made entirely of mask characters is restored. Any other password is
        // stored as sent.
        if (!IsMasked(words, at, MailAccount::kPasswordBytes)) continue;
        const std::vector<std::uint16_t> record(words.begin() + static_cast<std::ptrdiff_t>(r),
                                                words.begin() + static_cast<std::ptrdiff_t>(r + n));
        const std::string user = MailAccount::TextAt(record, 2, MailAccount::kUserBytes);
        // The first stored account of the user, as a login finds it.
        for (std::size_t s = 0; s + n <= accounts_.size(); s += n) {
            const std::vector<std::uint16_t> stored(
                accounts_.begin() + static_cast<std::ptrdiff_t>(s),
                accounts_.begin() + static_cast<std::ptrdiff_t>(s + n));
            if (user.empty() || MailAccount::TextAt(stored, 2, MailAccount::kUserBytes) != user)
                continue;
            // When the user appears twice in the stored accounts, the first one's password is
            // taken. An empty user, or a user with no stored account, keeps the masks.
            CopyField(words, accounts_, at, 2 * s + kAccountPasswordByte,
                      MailAccount::kPasswordBytes);
            break;
        }
    }
}

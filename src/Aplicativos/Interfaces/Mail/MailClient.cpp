/*
 * Runs settings commands that arrive by mail, and sends alarm mails. OnMail turns away
 * unauthorised senders, reads the attached file of framed records and feeds each record to
 * OnCommandRecord; the first record must log in through MailLoginLimit and the server's accounts.
 * Each later record is sent to the exchange, and the calling thread waits on answered_ until a
 * matching answer callback writes its reply and calls AnswerArrivedLocked, or until the wait runs
 * out. When the run ends, the reply file is mailed back through smtp_. mutex_ guards the reply
 * file, the login and wait state and the trace, which the callbacks also use.
 */
#include "Aplicativos/Interfaces/Mail/MailClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>

#include "Aplicativos/Interfaces/Mail/AlarmError.h"
#include "Aplicativos/Interfaces/Mail/MailLoginLimit.h"
#include "Aplicativos/Interfaces/Mail/PopServer.h"
#include "Aplicativos/Interfaces/Mail/SmtpServer.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "Util/ConsoleTrace.h"
#include "Util/FileUtil.h"
#include "Util/Trace.h"

namespace {

constexpr std::size_t kKind3Header = 5;  // {3, code, app, block, n}
constexpr std::size_t kKind6Header = 4;  // {6, code, destination, n}
constexpr const char* kTraceHeader = "MAIL";
constexpr const char* kTraceGroup = "Mail";
constexpr const char* kTraceKind = "EMAIL";
constexpr const char* kReplyBody = "DrvLoader::Cliente";
constexpr const char* kRefusedBody = "Login não foi aceito";
// Said after kRefusedBody when the login was held, not checked.
constexpr const char* kHeldNote =
    "\nTentativas demais: a senha não foi verificada. Tente de novo daqui a %.0f s.";
// Marks alarmTimer_ as having no running timer; OnTrap starts a timer only while alarmTimer_ holds
// this value.
constexpr std::uint16_t kNoTimer = 0xFFFF;
// How often the counted alarms are looked at: a tenth of the period, within these bounds.
constexpr double kMinAlarmCheckSeconds = 0.1;
constexpr double kMaxAlarmCheckSeconds = 30.0;

// These settings are shared by every client. The alarm period and the login clock are read only
// when a client is built, so a change reaches only clients built later; the answer wait is read
// again for each command.
std::atomic<double> g_alarmPeriod{MailClient::kAlarmPeriodSeconds};
std::atomic<std::uint32_t> g_answerWaitMs{MailClient::kAnswerWaitMs};
std::atomic<double (*)()> g_loginClock{nullptr};

double SteadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A missing word reads as 0, so a short record gives zero codes instead of reading past its end.
std::uint16_t Word(const std::vector<std::uint16_t>& w, std::size_t i) {
    return i < w.size() ? w[i] : 0;
}

// A length word bounded by the words that follow the header.
std::uint16_t Bounded(std::uint16_t length, std::size_t words, std::size_t header) {
    const std::size_t available = words > header ? words - header : 0;
    return static_cast<std::uint16_t>(std::min<std::size_t>(length, available));
}

// Appends at most maxBytes and cuts a longer file short rather than refusing it; true means only
// that the file opened. With maxBytes 10000, a first read of 8192 bytes is kept whole and the next
// is cut to 1808 bytes.
bool ReadWhole(const std::string& path, std::size_t maxBytes, std::string& out) {
    std::FILE* file = FileUtil::OpenFile(path, "rb");
    if (file == nullptr) return false;
    char buffer[8192];
    std::size_t n;
    while (out.size() < maxBytes && (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        out.append(buffer, std::min(n, maxBytes - out.size()));
    }
    std::fclose(file);
    return true;
}

}  // namespace

// Both servers get the configured user; only the POP server also gets the password, this client
// and the mail directory.
MailClient::MailClient(std::uint16_t id, Bridge* host, MailServer& server,
                       const MailServer::Config& config, const std::string& mailDirectory,
                       const MailTimings& timings)
    : AplicacaoConectadaPabx(id, host),
      server_(server),
      mailDirectory_(mailDirectory),
      logins_(std::make_unique<MailLoginLimit>(g_loginClock.load())),
      alarms_(g_alarmPeriod.load(), kMaxAlarmCauses) {
    pop_ = std::make_unique<PopServer>(*this, config.pop3Host.c_str(), config.pollMs,
                                       config.user.c_str(), config.password.c_str(), mailDirectory_,
                                       timings);
    smtp_ = std::make_unique<SmtpServer>(config.smtpHost.c_str(), config.heloName.c_str(),
                                         config.user.c_str(), timings);
    SetTrapListener(true);
    server_.SetState(Trap::STATE_RUNNING);
}

MailClient::~MailClient() {
    {
        // stopping_ is set under the lock and answered_ is notified, so a command waiting in
        // OnCommandRecord returns at once instead of running out its wait.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    answered_.notify_all();
    SetHost(nullptr);
    pop_->Stop();
    smtp_->Stop();
    // The reply file is closed under the lock because the answer callbacks write to it under the
    // same lock.
    std::lock_guard<std::mutex> guard(mutex_);
    if (reply_ != nullptr) std::fclose(reply_);
    reply_ = nullptr;
    trace_.reset();
}

void MailClient::SetAlarmPeriod(double seconds) {
    // A negative period is stored as 0.
    g_alarmPeriod.store(seconds < 0 ? 0 : seconds);
}

double MailClient::AlarmPeriod() {
    return g_alarmPeriod.load();
}

void MailClient::SetAnswerWait(std::uint32_t ms) {
    g_answerWaitMs.store(ms);
}

void MailClient::SetLoginClock(double (*now)()) {
    g_loginClock.store(now);
}

void MailClient::StartTasks() {
    pop_->Start();
    smtp_->Start();
}

bool MailClient::IsLoggedIn() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return loggedIn_;
}

void MailClient::SetTrace(std::uint16_t flag) {
    std::lock_guard<std::mutex> guard(mutex_);
    trace_.reset();
    // Any nonzero flag turns tracing on, with a new Trace replacing the old one.
    if (flag != 0) trace_ = std::make_unique<Trace>(kTraceHeader, kTraceGroup, kTraceKind);
}

// The caller holds mutex_. Only the first headerWords words are dumped, so a record's contents
// after its header stay out of the trace.
void MailClient::TraceHeaderLocked(char direction, const std::vector<std::uint16_t>& payload,
                                   std::size_t headerWords) {
    if (!trace_) return;
    trace_->DumpWords(direction, payload.data(), std::min(headerWords, payload.size()));
}

void MailClient::WriteAnswerLocked(const std::vector<std::uint16_t>& payload) {
    // Outside a mail no reply file is open, so answers are dropped.
    if (reply_ == nullptr) return;
    // Each record is a start byte, a zero byte and the payload length in bytes (low byte first),
    // followed by each word low byte first. A 6-word payload begins {kRecordStart, 0, 12, 0}.
    // OnMail reads command files in the same framing.
    const std::size_t bytes = payload.size() * 2;
    std::vector<std::uint8_t> record;
    record.reserve(4 + bytes);
    record.push_back(kRecordStart);
    record.push_back(0);
    record.push_back(static_cast<std::uint8_t>(bytes & 0xFF));
    record.push_back(static_cast<std::uint8_t>((bytes >> 8) & 0xFF));
    for (const std::uint16_t w : payload) {
        record.push_back(static_cast<std::uint8_t>(w & 0xFF));
        record.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    std::fwrite(record.data(), 1, record.size(), reply_);
    // Answers of kind 3 carry parameter contents: the trace keeps their header only.
    TraceHeaderLocked('O', payload, Word(payload, 0) == MSG_APLICACAO ? 6 : kKind3Header);
}

void MailClient::WriteAnswer(const std::vector<std::uint16_t>& payload) {
    std::lock_guard<std::mutex> guard(mutex_);
    WriteAnswerLocked(payload);
}

void MailClient::AnswerArrivedLocked(std::uint16_t kind, std::uint16_t key) {
    // Only an answer of the awaited kind and key ends the wait. A late or unrelated answer is
    // still written by its caller but wakes no one.
    if (waiting_ && awaitedKind_ == kind && awaitedKey_ == key) {
        gotAnswer_ = true;
        answered_.notify_all();
    }
}

// The text has the form "user,password". The user is letters and digits up to the comma, at most
// kMaxUserChars, else false. The password runs to the first NUL or the end and is cut at
// kMaxPasswordChars. "ab,xyz\0\0" gives "ab" and "xyz"; text with no comma gives false.
bool MailClient::ParseLogin(const std::uint8_t* text, std::size_t bytes, std::string& user,
                            std::string& password) {
    user.clear();
    password.clear();
    std::size_t i = 0;
    for (; i < bytes && text[i] != ','; ++i) {
        if (!std::isalnum(text[i]) || user.size() >= kMaxUserChars) return false;
        user.push_back(static_cast<char>(text[i]));
    }
    if (i >= bytes) return false;  // no comma
    for (++i; i < bytes && text[i] != '\0'; ++i) {
        if (password.size() < kMaxPasswordChars) password.push_back(static_cast<char>(text[i]));
    }
    return true;
}

void MailClient::Login(const std::vector<std::uint16_t>& payload) {
    const std::uint16_t code = Word(payload, 1);
    std::uint16_t status = 0;
    // Before login, every record gets an answer, but only kLoginCode is tried; any other code is
    // answered with status 0 and leaves the mail logged out.
    if (code == kLoginCode) {
        const std::uint16_t count = Bounded(Word(payload, 3), payload.size(), 4);
        std::vector<std::uint8_t> text;
        // The count words are unpacked low byte first into the login text.
        for (std::size_t i = 0; i < count; ++i) {
            text.push_back(static_cast<std::uint8_t>(payload[4 + i] & 0xFF));
            text.push_back(static_cast<std::uint8_t>(payload[4 + i] >> 8));
        }
        std::string user;
        std::string password;
        status = Status::STATUS_ERROR;
        if (ParseLogin(text.data(), text.size(), user, password)) {
            MailLoginLimit::Login login;
            login.origin = origin_;
            login.recorded = originRecorded_;
            // The hold is keyed on a user that an account has, never on what may be a password.
            login.user =
                server_.HasAccount(user) ? user : std::string(MailLoginLimit::kUnknownUser);
            login.password = password;
            login.accounts = server_.AccountsGeneration();
            double wait = 0.0;
            // kHeld refuses without checking and keeps the wait for the refusal mail, at least 1 s
            // so that loginHeld_ > 0 marks the hold. kWrong refuses without checking. Only kCheck
            // asks the server and reports the outcome back to the limiter.
            switch (logins_->Ask(login, wait)) {
                case MailLoginLimit::Verdict::kHeld:
                    loginHeld_ = wait > 0.0 ? wait : 1.0;
                    break;
                case MailLoginLimit::Verdict::kWrong:
                    break;
                case MailLoginLimit::Verdict::kCheck:
                    if (server_.CheckAccount(user, password)) {
                        logins_->Succeeded(login);
                        status = Status::STATUS_OK;
                    } else {
                        logins_->Failed(login);
                    }
                    break;
            }
        }
        if (status == Status::STATUS_OK) {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                loggedIn_ = true;
            }
            // SetTrace takes mutex_ itself, so loggedIn_ is set in its own locked block before the
            // call and the lock is taken again after it.
            SetTrace(server_.GetAccountFlag(user));
            std::lock_guard<std::mutex> guard(mutex_);
            if (trace_) trace_->Printf("Login Aceito");
        }
    }
    // The answer carries word 2 of the request back unchanged.
    WriteAnswer({MSG_IOCTRL, Status::AnswerOf(code), status, Word(payload, 2), 0, 0});
}

void MailClient::OnCommandRecord(const std::uint8_t* payload, std::size_t bytes) {
    // Bytes are packed low byte first, and an odd last byte fills a word's low half: {3, 0, 1, 0,
    // 5} gives {3, 1, 5}.
    std::vector<std::uint16_t> words((bytes + 1) / 2, 0);
    for (std::size_t i = 0; i < bytes; ++i) {
        words[i / 2] = static_cast<std::uint16_t>(words[i / 2] | (payload[i] << (8 * (i % 2))));
    }
    if (!IsLoggedIn()) {
        Login(words);
        return;
    }
    const std::uint16_t kind = Word(words, 0);
    const std::uint16_t code = Word(words, 1);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        TraceHeaderLocked('I', words, kind == MSG_IOCTRL ? kKind6Header : kKind3Header);
        // The wait state is set before the request is sent. An answer that comes in on another
        // thread before the wait begins still finds waiting_ and sets gotAnswer_, and the wait
        // below then returns at once.
        runningCode_ = code;
        awaitedKind_ = kind;
        gotAnswer_ = false;
        waiting_ = true;
    }
    if (kind == MSG_APLICACAO && words.size() >= kKind3Header) {
        const std::uint16_t app = words[2];
        const std::uint16_t block = words[3];
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Memory answers are matched on the block, IoCtrl answers on the code.
            awaitedKey_ = block;
        }
        switch (code) {
            case Apl::APL_GET_DEFAULT:
                RequestMemoriaDefault(app, block);
                break;
            case Apl::APL_CLEAR:
                RequestClearMemoria(app, block);
                break;
            case Apl::APL_READ:
                RequestReadMemoria(app, block);
                break;
            case Apl::APL_WRITE: {
                const std::uint16_t count = Bounded(words[4], words.size(), kKind3Header);
                std::vector<std::uint16_t> data(words.begin() + kKind3Header,
                                                words.begin() + kKind3Header + count);
                // Writes to the mail server's own application pass through KeepMaskedPasswords
                // before they are requested.
                if (app == server_.GetId()) server_.KeepMaskedPasswords(block, data);
                RequestWriteMemoria(app, block, data.data(), count);
                break;
            }
            default:
                break;  // nothing is sent; the wait ends without an answer
        }
    } else if (kind == MSG_IOCTRL && words.size() >= kKind6Header) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            awaitedKey_ = code;
        }
        const std::uint16_t count = Bounded(words[3], words.size(), kKind6Header);
        // A zero count sends no data pointer.
        SendIoCtrl(words[2], code, count != 0 ? words.data() + kKind6Header : nullptr, count);
    } else {
        // An unknown kind, or a record shorter than its header, is answered at once with status 0
        // and no wait.
        std::lock_guard<std::mutex> guard(mutex_);
        waiting_ = false;
        WriteAnswerLocked({MSG_IOCTRL, Status::AnswerOf(code), 0, 0, 0, 0});
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait ends on a matching answer, on stopping_, or after g_answerWaitMs. If no answer
    // came, a STATUS_EMPTY record is written, so the command still gets a reply record.
    answered_.wait_for(lock, std::chrono::milliseconds(g_answerWaitMs.load()),
                       [this] { return gotAnswer_ || stopping_; });
    waiting_ = false;
    if (!gotAnswer_) {
        WriteAnswerLocked({MSG_IOCTRL, Status::AnswerOf(code), Status::STATUS_EMPTY, 0, 0, 0});
    }
}

void MailClient::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                     const std::uint16_t* data, std::uint16_t words,
                                     std::uint16_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::uint16_t> answer = {
        MSG_APLICACAO, Status::AnswerOf(runningCode_), status, app, bloco, words};
    if (data != nullptr) {
        // No password of the mail settings goes back by mail.
        std::vector<std::uint16_t> contents(data, data + words);
        // Only blocks of the mail server's own application are masked.
        if (app == server_.GetId()) MailServer::MaskPasswords(bloco, contents);
        answer.insert(answer.end(), contents.begin(), contents.end());
    }
    WriteAnswerLocked(answer);
    AnswerArrivedLocked(MSG_APLICACAO, bloco);
}

void MailClient::OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                      std::uint16_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    WriteAnswerLocked({MSG_APLICACAO, Status::AnswerOf(runningCode_), status, app, bloco, 0});
    AnswerArrivedLocked(MSG_APLICACAO, bloco);
}

void MailClient::OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                      std::uint16_t status) {
    std::lock_guard<std::mutex> guard(mutex_);
    WriteAnswerLocked({MSG_APLICACAO, Status::AnswerOf(runningCode_), status, app, bloco, 0});
    AnswerArrivedLocked(MSG_APLICACAO, bloco);
}

void MailClient::OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                                const std::uint16_t* data, std::uint16_t words) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::uint16_t> answer = {MSG_IOCTRL, Status::AnswerOf(code), status, origin, words};
    if (data != nullptr) answer.insert(answer.end(), data, data + words);
    WriteAnswerLocked(answer);
    AnswerArrivedLocked(MSG_IOCTRL, code);
}

void MailClient::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    // Error traps are counted by their "code:text" cause. The first trap of a cause is mailed at
    // once with no repeat count. Later ones are counted, and a counted one starts a check timer
    // when none is running.
    if (code == Trap::TRAP_ERROR) {
        const AlarmError error = AlarmError::FromTrap(origin, data, words);
        const std::string cause = std::to_string(error.code) + ":" + error.text;
        const auto seen = alarms_.Event(cause, SteadyNow(), Alarm{error.code, error.text});
        if (seen == RepeatCounter<Alarm>::Seen::kFirst) {
            MailAlarm(error.code, error.text, 0);
        } else if (alarmTimer_ == kNoTimer && alarms_.Counting()) {
            // The check runs at a tenth of the period, kept within 0.1 to 30 s: a 60 s period
            // checks every 6 s, a 600 s period every 30 s, and a 0.5 s period every 0.1 s.
            const double check =
                std::clamp(alarms_.Period() / 10, kMinAlarmCheckSeconds, kMaxAlarmCheckSeconds);
            alarmTimer_ = StartTimer(static_cast<std::uint32_t>(check * 1000));
        }
    }
    std::lock_guard<std::mutex> guard(mutex_);
    // Every trap, error or not, is also written to the reply file while a mail's commands are
    // running.
    if (reply_ == nullptr) return;
    std::vector<std::uint16_t> record = {MSG_IOCTRL, code, origin, words};
    if (data != nullptr) record.insert(record.end(), data, data + words);
    WriteAnswerLocked(record);
}

void MailClient::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    if (timerId != alarmTimer_) return;
    // Each cause whose period has ended is mailed with the repeats counted in that period.
    for (const auto& due : alarms_.TakeDue(SteadyNow()))
        MailAlarm(due.info.error, due.info.text, due.repeats);
    // The timer stops once nothing is being counted; the next counted trap starts a new one.
    if (!alarms_.Counting()) {
        StopTimer(alarmTimer_);
        alarmTimer_ = kNoTimer;
    }
}

void MailClient::MailAlarm(std::uint16_t error, const std::string& text, std::size_t repeats) {
    std::string body = text;
    // A mail at the end of a period stands for the repeats counted in it, one or more.
    if (repeats == 1) {
        body += "\nEste aviso representa 1 ocorrência deste alarme desde o aviso anterior.";
    } else if (repeats > 1) {
        body += "\nEste aviso representa " + std::to_string(repeats) +
                " ocorrências deste alarme desde o aviso anterior.";
    }
    // Recipients whose selector is '*' or the error code get the alarm; '!' entries are used only
    // when none of those match. For error 12 with {'*', a}, {12, b} and {'!', c}, a and b are
    // mailed; with only {5, d} and {'!', c}, c is.
    const auto alarms = server_.Alarms();
    std::vector<std::string> to;
    for (const auto& a : alarms) {
        if (a.selector == '*' || a.selector == error) to.push_back(a.address);
    }
    if (to.empty()) {
        for (const auto& a : alarms) {
            if (a.selector == '!') to.push_back(a.address);
        }
    }
    for (auto& address : to) {
        if (address.size() > kMaxAlarmAddressChars) address.resize(kMaxAlarmAddressChars);
        SendAlarmMail(error, body, address);
    }
}

void MailClient::SendAlarmMail(std::uint16_t error, const std::string& text,
                               const std::string& address) {
    const std::string body =
        "Erro " + std::to_string(error) + ": " + text + kAlarmFooter + kAlarmSignature;
    // A sample of the console's trace (the exchange link's), not of this client's own.
    std::string sample;
    // When SaveSample fails, the sample is passed on empty.
    if (!ConsoleTrace::SaveSample(sample)) sample.clear();
    smtp_->Enqueue(address.c_str(), kAlarmSubject, body.c_str(), sample.c_str());
}

void MailClient::OnMail(const Mail& mail) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A mail that arrives while the client is stopping is left untouched.
        if (stopping_) return;
    }
    // mail.to is the address matched against the authorised senders; an unauthorised mail's
    // attachment is deleted unread.
    if (!server_.IsAuthorisedSender(mail.to)) {
        if (!mail.attachment.empty())
            platform::FileSystem::Remove(mailDirectory_ + mail.attachment);
        TracerPrintf("<Mail>:mensagem de remetente não autorizado ignorada: %s",
                     mail.to.empty() ? "(sem remetente)" : mail.to.c_str());
        return;
    }
    // An authorised mail with no attachment gets no reply.
    if (mail.attachment.empty()) return;
    // The command file is read whole first (the reply file may carry the same name), then
    // removed: it holds an account's password.
    std::string commands;
    const bool read = ReadWhole(mailDirectory_ + mail.attachment, kMaxCommandFileBytes, commands);
    // The file is removed whether or not it could be read.
    platform::FileSystem::Remove(mailDirectory_ + mail.attachment);
    if (!read) return;
    // A reply file is created for each mail, and loggedIn_ is cleared so that each mail must log
    // in anew.
    std::FILE* reply = FileUtil::CreateFileIn(mailDirectory_, kReplyFileName);
    if (reply == nullptr) {
        TracerPrintf("<Mail>:arquivo de resposta não pode ser criado");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        reply_ = reply;
        loggedIn_ = false;
    }
    // The hold of a login is keyed on what its mail's sender cannot write, where there is such.
    origin_ = mail.origin.empty() ? mail.to : mail.origin;
    originRecorded_ = !mail.origin.empty();
    // loginHeld_ is cleared for each mail, so a hold note speaks only of this mail's attempt.
    loginHeld_ = 0.0;
    std::size_t at = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(commands.data());
    // Records are read while a full 4-byte head fits. A wrong start byte, a length over
    // kMaxRecordBytes or a record running past the end of the file stops the run. A head of
    // {kRecordStart, 0, 12, 0} takes 12 payload bytes, and the next head is read at offset 16.
    while (at + 4 <= commands.size()) {
        if (bytes[at] != kRecordStart) break;
        const std::size_t length = bytes[at + 2] | (bytes[at + 3] << 8);
        if (length > kMaxRecordBytes || at + 4 + length > commands.size()) break;
        OnCommandRecord(bytes + at + 4, length);
        at += 4 + length;
        std::lock_guard<std::mutex> guard(mutex_);
        // A record that leaves the mail logged out ends the run, so a failed login stops every
        // record after it.
        if (!loggedIn_ || stopping_) break;
    }
    bool loggedIn = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // reply_ is closed and set to null under the lock, so callbacks that come in later write
        // nothing.
        std::fclose(reply_);
        reply_ = nullptr;
        loggedIn = loggedIn_;
        loggedIn_ = false;
    }
    const std::string subject = "Re:" + mail.subject;
    if (loggedIn) {
        // The sender takes the reply's content now; the file, which may hold settings, goes.
        const std::string path = mailDirectory_ + kReplyFileName;
        smtp_->Enqueue(mail.to.c_str(), subject.c_str(), kReplyBody, path.c_str());
        platform::FileSystem::Remove(path);
    } else {
        // Without a login the reply file is thrown away unsent.
        platform::FileSystem::Remove(mailDirectory_ + kReplyFileName);
        // Guessing by mail gets at most one answer a minute.
        if (logins_->Refused()) {
            std::string body = kRefusedBody;
            if (loginHeld_ > 0.0) {
                char note[160];
                // The wait is rounded up to whole seconds: a hold of 2.3 s reads "3 s".
                std::snprintf(note, sizeof note, kHeldNote, std::ceil(loginHeld_));
                body += note;
            }
            smtp_->Enqueue(mail.to.c_str(), subject.c_str(), body.c_str(), "");
        }
    }
}

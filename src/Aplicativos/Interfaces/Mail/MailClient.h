#pragma once
// The mail client: a PABX-connected application with a dynamic id, on the router
// "MailServerClient", that owns the POP3 poller ("Pop Server") and the SMTP sender ("Smtp
// Server").
//
// Alarm mail: every TRAP_ERROR of the console (an error value, an error text, or an error code and
// its text: AlarmError) is mailed to the alarm recipients whose selector is '*' or the error's
// code, or, when there is none, to those whose selector is '!'; an error that comes as a text
// alone has the id of the application that sent it as its code. The body opens with the error,
// "Erro <code>: <text>". Each carries "Amostra.log": a copy of the console trace's current hour
// file (the exchange link's trace, ConsoleTrace) when that trace is open, else an empty
// attachment.
// At most one mail goes out per error (code and text) in the alarm period (kAlarmPeriodSeconds
// unless set): the first at once, the events that repeat it within the period counted and mailed
// together when it ends, that mail saying how many events it stands for.
//
// Mailed commands: a fetched mail from an authorised sender whose attachment holds records runs
// them as a logged-in tool would, and the answers go back to the sender in "Resposta.bin":
//
//   record: 0x55 | 0 | payload length in bytes, u16 little-endian (at most kMaxRecordBytes) |
//           payload (little-endian 16-bit words)
//
//   login   {kind, 3, w2, n, text}: text = "user,password", one character a byte (n x 2 bytes);
//           the user at most kMaxUserChars characters, the password's first kMaxPasswordChars
//           kept (so an account whose password fills its 10 bytes never logs in by mail);
//           answered {6, 0x8003, status (1 accepted, 2 refused, 0 not a login), w2, 0, 0}.
//           The first record must be a login; a refused one ends the reading. Logins are bounded
//           as the tool servers' are (MailLoginLimit, keyed on the address the mailbox's server
//           took the mail from, else its sender, and the user): a login held is refused
//           unchecked but for the hold period's look, and of the refused mails at most one a
//           minute is answered ("Login não foi aceito").
//   kind 3  {3, code, app, block, n, data}: code 2 default, 3 clear, 4 read, 5 write n words;
//           answered {3, code|0x8000, status, app, block, 0} (clear, write) or
//           {3, code|0x8000, status, app, block, n, data} (read, default). The mail server's
//           own passwords (0x4000, 0x4001) are read masked, and a masked one written back
//           keeps the stored password (MailServer::MaskPasswords).
//   kind 6  {6, code, destination, n, data}: IOCTRL to the destination; answered
//           {6, code|0x8000, status, origin, n, data}.
//   other   answered {6, code|0x8000, 0, 0, 0, 0}.
//   An answer that does not come within kAnswerWaitMs is written {6, code|0x8000, 3, 0, 0, 0}.
//
// Threads: OnMail and the records run on the "Pop Server" task; the answers arrive on the
// client's router. The reply file, the awaited answer and the trace are shared under one lock.
// The trace of a mailed command shows the header words of each record, never parameter
// contents, and never the login record; the log line of a refused login names neither its user
// nor its password: no password reaches either, whatever the shape of the record.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Mail/MailReceiver.h"
#include "Aplicativos/Interfaces/Mail/MailServer.h"
#include "Util/RepeatCounter.h"

class MailLoginLimit;
class PopServer;
class SmtpServer;
class Trace;

class MailClient final : public AplicacaoConectadaPabx, public MailReceiver {
public:
    static constexpr std::uint8_t kRecordStart = 0x55;
    static constexpr std::uint16_t kLoginCode = 3;
    static constexpr std::size_t kMaxRecordBytes = 3000;
    static constexpr std::size_t kMaxCommandFileBytes = 1u << 20;
    static constexpr std::uint32_t kAnswerWaitMs = 1000;
    static constexpr std::size_t kMaxUserChars = 19;
    static constexpr std::size_t kMaxPasswordChars = 9;
    static constexpr std::size_t kMaxAlarmAddressChars = 79;
    static constexpr const char* kReplyFileName = "Resposta.bin";
    static constexpr const char* kAlarmSubject =
        "Sistema de monitoração remota Maldren. (Notificação de alarme)";
    static constexpr const char* kAlarmFooter =
        "\nEsta mensagem é gerada automaticamente pelo servidor Orvo. Não retorne este email!\n";
    static constexpr const char* kAlarmSignature = "NomeDoCliente";
    static constexpr double kAlarmPeriodSeconds = 600.0;
    // Errors counted at once; a console has a few dozen error texts.
    static constexpr std::size_t kMaxAlarmCauses = 256;

    // `mailDirectory` ends with '/': attachments and the reply file live there.
    MailClient(std::uint16_t id, Bridge* host, MailServer& server, const MailServer::Config& config,
               const std::string& mailDirectory, const MailTimings& timings = {});
    ~MailClient() override;

    // Starts the poller and the sender.
    void StartTasks();

    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnIoCtrlAnswer(std::uint16_t origin, std::uint16_t code, std::uint16_t status,
                        const std::uint16_t* data, std::uint16_t words) override;
    void OnMail(const Mail& mail) override;

    // One record of a command mail (payload and its length in bytes).
    void OnCommandRecord(const std::uint8_t* payload, std::size_t bytes);
    // "user,password" in `bytes` characters; false when it is not a login text.
    static bool ParseLogin(const std::uint8_t* text, std::size_t bytes, std::string& user,
                           std::string& password);
    // The body opens with "Erro <error>: <text>".
    void SendAlarmMail(std::uint16_t error, const std::string& text, const std::string& address);
    // The alarm period of the clients made from now on, in seconds (0: every event is mailed).
    static void SetAlarmPeriod(double seconds);
    static double AlarmPeriod();
    // How long a mailed command waits for its answer (kAnswerWaitMs unless set); tests shorten it.
    static void SetAnswerWait(std::uint32_t ms);
    // The clock of the login bound of the clients made from now on (null: the steady clock);
    // tests move it.
    static void SetLoginClock(double (*now)());
    void SetTrace(std::uint16_t flag);

    SmtpServer& Sender() { return *smtp_; }
    MailLoginLimit& Logins() { return *logins_; }
    bool IsLoggedIn() const;

protected:
    void OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco, const std::uint16_t* data,
                             std::uint16_t words, std::uint16_t status) override;
    void OnClearMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;
    void OnWriteMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                              std::uint16_t status) override;
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;

private:
    void Login(const std::vector<std::uint16_t>& payload);
    // Mails an alarm to the error's recipients: the first of its period (repeats 0), or at the
    // period's end the one that stands for the `repeats` events counted since.
    void MailAlarm(std::uint16_t error, const std::string& text, std::size_t repeats);
    // Appends one record to the reply file, when one is open; lock held.
    void WriteAnswerLocked(const std::vector<std::uint16_t>& payload);
    void WriteAnswer(const std::vector<std::uint16_t>& payload);
    // An answer of the awaited kind and key ends the wait; lock held.
    void AnswerArrivedLocked(std::uint16_t kind, std::uint16_t key);
    void TraceHeaderLocked(char direction, const std::vector<std::uint16_t>& payload,
                           std::size_t headerWords);

    MailServer& server_;
    std::string mailDirectory_;
    std::unique_ptr<MailLoginLimit> logins_;
    std::unique_ptr<PopServer> pop_;
    std::unique_ptr<SmtpServer> smtp_;

    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::FILE* reply_ = nullptr;
    bool loggedIn_ = false;
    bool waiting_ = false;
    bool gotAnswer_ = false;
    bool stopping_ = false;
    std::uint16_t awaitedKind_ = 0;
    std::uint16_t awaitedKey_ = 0xFFFF;
    std::uint16_t runningCode_ = 0;
    std::unique_ptr<Trace> trace_;
    // "Pop Server" task only: the origin of the mail being run (the address its server recorded,
    // else its sender), and the hold its login met (seconds left; 0 when it was not held).
    std::string origin_;
    bool originRecorded_ = false;
    double loginHeld_ = 0.0;

    // Host thread only.
    struct Alarm {
        std::uint16_t error = 0;
        std::string text;
    };
    RepeatCounter<Alarm> alarms_;
    std::uint16_t alarmTimer_ = 0xFFFF;
};

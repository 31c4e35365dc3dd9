#pragma once
// The mail server application (loader type 10101, on "BRG:MailServer"): it keeps the mail
// settings and makes the mail client that polls the mailbox and sends mail, on a router of its
// own, "MailServerClient".
//
// Parameters (none has a default):
//   0x4000 PARAM_MAIL_CONFIG      202 words: {u32 poll period ms; char pop3Host[80];
//                                 char smtpHost[80]; char heloName[80]; char user[80] (the
//                                 mailbox user, also the sender of every mail); char password[80]}
//                                 A host may name a port: "host:port".
//   0x4001 PARAM_MAIL_CONTAS      accounts allowed to run mailed commands (16-word records); a
//                                 mailed login keeps 9 characters of a password, so an account
//                                 whose password fills its 10 bytes is named in the log when the
//                                 block is set: it can never log in by mail
//   0x4002 PARAM_MAIL_ALARMES     alarm recipients (41-word records): selector = an error code,
//                                 '*' every error, '!' errors that no other record takes
//   0x4003 PARAM_MAIL_REMETENTES  addresses allowed to send mailed commands (40-word records);
//                                 a command mail from any other sender is not run and not
//                                 answered
//
// A mailed command reads the passwords of 0x4000 and 0x4001 masked (MaskPasswords): each password
// that is set comes as its whole field of '*' (kMaskChar), so that no secret goes back by mail and
// its length is not told either; a mailed write that gives a field so masked keeps the password
// stored (KeepMaskedPasswords, by the account's user for 0x4001), so that a block read, changed
// and written back by mail loses none of them.
//
// The client is made whenever the configuration changes (and on IOCTRL_START), replacing the
// previous one under the same id; nothing is made while the configuration is shorter than 202
// words. IOCTRL_STATE answers the state word: 1 without client, 3 with one.
//
// The settings are read by the client's threads (the "Pop Server" task and the client's router),
// so the server keeps a copy of them under a lock of its own.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Mail/MailAccount.h"
#include "Aplicativos/Interfaces/Mail/MailTimings.h"

class MailClient;
class Router;

class MailServer : public AplicacaoConectadaPabx {
public:
    static constexpr std::uint16_t PARAM_MAIL_CONFIG = 0x4000;
    static constexpr std::uint16_t PARAM_MAIL_CONTAS = 0x4001;
    static constexpr std::uint16_t PARAM_MAIL_ALARMES = 0x4002;
    static constexpr std::uint16_t PARAM_MAIL_REMETENTES = 0x4003;
    static constexpr std::size_t kConfigWords = 202;
    static constexpr std::size_t kHostBytes = 80;
    static constexpr std::uint32_t kStartupWaitMs = 500;
    static constexpr char kMaskChar = '*';

    struct Config {
        std::uint32_t pollMs = 0;
        std::string pop3Host;
        std::string smtpHost;
        std::string heloName;
        std::string user;
        std::string password;
    };

    // `timings` bound the mail sessions of its clients (tests shorten them).
    MailServer(std::uint16_t id, Bridge* host, const MailTimings& timings = {});
    ~MailServer() override;

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;

    // Safe from any thread.
    bool CheckAccount(const std::string& user, const std::string& password) const;
    // Counts the changes of the accounts (0x4001): a password found wrong under one generation
    // may be right under the next.
    std::uint64_t AccountsGeneration() const;
    std::uint16_t GetAccountFlag(const std::string& user) const;
    bool HasAccount(const std::string& user) const;
    std::vector<MailAccount::Alarm> Alarms() const;
    bool IsAuthorisedSender(const std::string& address) const;

    static Config ParseConfig(const std::vector<std::uint16_t>& words);
    // The words of the block as a mailed read answers them: its passwords masked.
    static void MaskPasswords(std::uint16_t bloco, std::vector<std::uint16_t>& words);
    // The words of a mailed write of the block: a masked password field gets the password stored
    // now. Safe from any thread.
    void KeepMaskedPasswords(std::uint16_t bloco, std::vector<std::uint16_t>& words) const;
    // For tests: the client (null when none) and its id.
    MailClient* Client() const { return client_.get(); }
    std::uint16_t ClientId() const { return clientId_; }
    std::uint16_t State() const { return state_; }

protected:
    bool GetMemoriaDefault(std::uint16_t bloco, std::vector<std::uint16_t>& out) override;
    void OnMemoriaChanged(std::uint16_t bloco, const std::uint16_t* data,
                          std::uint16_t words) override;

private:
    friend class MailClient;
    void CreateClient();
    void DeleteClient();
    void SetState(std::uint16_t state);

    std::vector<std::uint16_t> config_;
    std::vector<std::uint16_t> contas_;
    std::vector<std::uint16_t> alarmes_;
    std::vector<std::uint16_t> remetentes_;
    mutable std::mutex settingsMutex_;
    std::vector<std::uint16_t> configCopy_;  // copies read by the client's threads
    std::vector<std::uint16_t> accounts_;
    std::uint64_t accountsGeneration_ = 0;
    std::vector<std::uint16_t> alarms_;
    std::vector<std::uint16_t> senders_;
    std::uint16_t state_ = 1;
    std::unique_ptr<Router> router_;
    std::unique_ptr<MailClient> client_;
    std::uint16_t clientId_ = 0xFFFF;
    const MailTimings timings_;
};

#pragma once
// One SMTP delivery (RFC 5321) on the text client, every line ended by CR LF:
//
//   S: 220 ...                               (greeting)
//   C: HELO <name>               S: 250
//   C: MAIL FROM:<sender>        S: 250
//   C: RCPT TO:<recipient>       S: 250 or 251
//   C: DATA                      S: 354
//   C: <the message of MimeWriter, dot-stuffed> "." S: 250
//   C: QUIT                      S: 221
//
// A reply is one or more lines "ddd-text" ... "ddd text"; at most kMaxReplyLines lines of at
// most kMaxReplyChars characters are read. The outcome tells the sender what to do with the mail:
// a refusal of the recipient or of the message (5xx) will not change by trying again; anything
// else that fails (no connection, silence, 4xx, a refused greeting, HELO or sender) is worth
// another try.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Mail/Mail.h"
#include "Aplicativos/Interfaces/Mail/TextInterface.h"

class SmtpClient : public TextInterface {
public:
    static constexpr std::uint16_t PORT_SMTP = 25;
    static constexpr std::size_t kMaxReplyChars = 1000;
    static constexpr int kMaxReplyLines = 100;

    enum class Result { kSent, kRetry, kRefused };

    // `heloName` and `sender` must pass MailAddress::IsSafeName and IsSafe, else every send is
    // refused.
    SmtpClient(const char* host, std::uint16_t port, const std::string& heloName,
               const std::string& sender, const MailTimings& timings = {});

    // The reader thread is stopped before this object's own members and virtual operations go.
    ~SmtpClient() override;

    // `mail.to` must be a safe address; `attachmentBytes` is the content of the attachment.
    Result SendMail(const Mail& mail, const std::string& attachmentBytes);

    // The reply code of the next reply, or -1 when none came.
    int ReadReply();
    // The data as sent after DATA: every line that begins with '.' gets one more.
    static std::string DotStuff(const std::string& text);

private:
    // Sends a command line and reads its reply; the reply code or -1.
    int Command(const std::string& line);

    std::string heloName_;
    std::string sender_;
};

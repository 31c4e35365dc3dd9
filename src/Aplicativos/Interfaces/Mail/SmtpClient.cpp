/*
 * Carries out one SMTP delivery on the text client. SendMail checks the names, waits for the
 * connection and walks through greeting, HELO, MAIL FROM, RCPT TO, DATA, the dot-stuffed message
 * and its final reply. Each step sends through Command and reads with ReadReply, which folds a
 * multi-line reply into one code. Failure sorts the codes of the recipient and message steps into
 * a refusal for good or a retry.
 */
#include "Aplicativos/Interfaces/Mail/SmtpClient.h"

#include <ctime>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MimeWriter.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A 5xx refuses for good; anything else that is not the expected answer may pass later.
SmtpClient::Result Failure(int code) {
    // 550 gives kRefused; 451 or -1 (no reply) gives kRetry.
    return code >= 500 && code <= 599 ? SmtpClient::Result::kRefused : SmtpClient::Result::kRetry;
}

}  // namespace

SmtpClient::SmtpClient(const char* host, std::uint16_t port, const std::string& heloName,
                       const std::string& sender, const MailTimings& timings)
    : TextInterface(host, port, timings, "SMTP"), heloName_(heloName), sender_(sender) {}

SmtpClient::~SmtpClient() {
    Abort();
    Stop();
}

// "250-a" followed by "250 ok" returns 250. A line without three leading digits, or more than
// kMaxReplyLines lines, gives -1.
int SmtpClient::ReadReply() {
    for (int n = 0; n < kMaxReplyLines; ++n) {
        std::string line;
        if (ReadLine(line, kMaxReplyChars) != LineResult::kLine) return -1;
        TracerPrintf("<Mail>:<<%s", MailAddress::CleanText(line, kMaxReplyChars).c_str());
        if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) {
            return -1;
        }
        if (line.size() > 3 && line[3] == '-') continue;
        // For example, "354" becomes 3*100 + 5*10 + 4 = 354.
        return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    }
    return -1;
}

int SmtpClient::Command(const std::string& line) {
    if (!Send("%s\r\n", line.c_str())) return -1;
    return ReadReply();
}

// lineStart begins true, so a '.' at the very start is doubled too: "a\n.b" becomes "a\n..b".
std::string SmtpClient::DotStuff(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 64);
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && c == '.') out.push_back('.');
        out.push_back(c);
        lineStart = c == '\n';
    }
    return out;
}

SmtpClient::Result SmtpClient::SendMail(const Mail& mail, const std::string& attachmentBytes) {
    if (!MailAddress::IsSafeName(heloName_) || !MailAddress::IsSafe(sender_) ||
        !MailAddress::IsSafe(mail.to)) {
        TracerPrintf("<Mail>:nome HELO, remetente ou destinatário inválido");
        return Result::kRefused;
    }
    if (!WaitConnected()) return Result::kRetry;
    int code = ReadReply();
    // The greeting, HELO and MAIL FROM give kRetry on any failing code, even a 5xx.
    if (code != 220) return Result::kRetry;
    code = Command("HELO " + heloName_);
    if (code != 250) return Result::kRetry;
    code = Command("MAIL FROM:<" + sender_ + ">");
    if (code != 250) return Result::kRetry;
    code = Command("RCPT TO:<" + mail.to + ">");
    if (code != 250 && code != 251) return Failure(code);
    code = Command("DATA");
    if (code != 354) return Failure(code);
    // Stuffing is done before the terminator is appended, so the lone "." line is not itself
    // doubled.
    std::string data = DotStuff(MimeWriter::Message(sender_, mail.to, mail.subject, mail.body,
                                                    attachmentBytes, Clock::Now()));
    data += ".\r\n";
    TracerPrintf("<Mail>:Send:<mensagem de %zu bytes>", data.size());
    // The message goes out without a trace of its content; only its size is logged above.
    if (!SendQuiet(data)) return Result::kRetry;
    code = ReadReply();
    if (code != 250) return Failure(code);
    // The mail was accepted with the 250, so QUIT's reply does not change the result.
    Command("QUIT");
    return Result::kSent;
}

#include "Aplicativos/Interfaces/Mail/PopClient.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MimeReader.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"
#include "Util/LogLimiter.h"

namespace {

std::atomic<std::uint32_t> g_maxMessageBytes{PopClient::kMaxMessageBytes};

// The lines that name a discarded message: each names another message, and a flood of them is
// counted.
constexpr const char* kDiscardCause = "Mail discarded";
constexpr std::size_t kMaxNameChars = 80;

// Why a fetched message is not used.
enum class Defect { kNone, kTooBig, kLongLine, kBadMime };

bool StartsWithNoCase(const std::string& line, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The sender and subject of a message, from its top header lines as they are read, to name it
// in the log when it is not used.
class MessageName {
public:
    void Take(const std::string& line) {
        if (!inHeader_) return;
        if (line.empty()) {
            inHeader_ = false;
            return;
        }
        if (StartsWithNoCase(line, "return-path:")) {
            returnPath_ = MailAddress::Extract(line.substr(12));
        } else if (StartsWithNoCase(line, "from:")) {
            from_ = MailAddress::Extract(line.substr(5));
        } else if (StartsWithNoCase(line, "subject:")) {
            subject_ = MailAddress::CleanText(line.substr(8), kMaxNameChars);
        }
    }
    std::string From() const {
        if (!returnPath_.empty()) return returnPath_;
        return from_.empty() ? "(sem remetente)" : from_;
    }
    const std::string& Subject() const { return subject_; }

private:
    bool inHeader_ = true;
    std::string returnPath_;
    std::string from_;
    std::string subject_;
};

}  // namespace

void PopClient::SetMaxMessageBytes(std::uint32_t bytes) {
    g_maxMessageBytes.store(bytes);
}

std::uint32_t PopClient::MaxMessageBytes() {
    return g_maxMessageBytes.load();
}

PopClient::PopClient(MailReceiver& receiver, const char* host, std::uint16_t port, const char* user,
                     const char* password, const std::string& mailDirectory,
                     const MailTimings& timings)
    : TextInterface(host, port, timings, "POP3"),
      receiver_(receiver),
      user_(MailAddress::CleanText(user != nullptr ? user : "", kMaxUserChars)),
      password_(password != nullptr ? password : ""),
      mailDirectory_(mailDirectory) {
    // A password is sent as it is, but never with a line end of its own.
    if (password_.size() > kMaxPasswordChars) password_.resize(kMaxPasswordChars);
    Cleanse(password_);
}

PopClient::~PopClient() {
    Abort();
    Stop();
}

void PopClient::Cleanse(std::string& text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
}

bool PopClient::ReadStatus(std::string* text) {
    std::string line;
    if (ReadLine(line, kMaxStatusChars) != LineResult::kLine) return false;
    // The status word only: a server may echo what it was sent, the password included.
    const std::string status = line.substr(0, line.find(' '));
    TracerPrintf("<Mail>:<<%s", MailAddress::CleanText(status, kMaxStatusChars).c_str());
    if (text != nullptr) *text = line;
    return line.rfind("+OK", 0) == 0;
}

bool PopClient::Connect() {
    // The connection is made by the client's own thread once started, and the greeting may be
    // in the ring already: nothing is thrown away here.
    return WaitConnected() && ReadStatus();
}

int PopClient::Login() {
    // A session stopped on purpose reports nothing.
    if (user_.empty() || !Send("USER %s\r\n", user_.c_str()) || !ReadStatus()) {
        if (!IsAborted()) Erro(100, "Email server: Servidor Pop não responde");
        return -1;
    }
    if (!SendMasked("PASS " + password_ + "\r\n", "PASS ********") || !ReadStatus()) {
        if (!IsAborted()) Erro(100, "Email server: Senha incorreta");
        return -1;
    }
    std::string answer;
    if (!Send("STAT\r\n") || !ReadStatus(&answer)) return -1;
    // "+OK <count> <size>"
    const char* p = answer.c_str() + 3;
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9') return -1;
    char* end = nullptr;
    const unsigned long count = std::strtoul(p, &end, 10);
    if (count > 0x7FFFFFFFul) return -1;
    return static_cast<int>(count);
}

PopClient::Fetch PopClient::Retrieve(int n, Mail& mail) {
    if (!Send("RETR %d\r\n", n)) return Fetch::kLost;
    std::string status;
    if (!ReadStatus(&status)) {
        // "-ERR": no such message, the session goes on; anything else loses it.
        if (status.rfind("-ERR", 0) != 0) return Fetch::kLost;
        LimitedLogLine(kDiscardCause, LogLevel::Notice, "<Mail>:mensagem %d recusada pelo servidor",
                       n);
        return Fetch::kBroken;
    }
    const std::uint32_t maxBytes = MaxMessageBytes();
    std::vector<std::string> lines;
    MessageName name;
    std::size_t bytes = 0;
    Defect defect = Defect::kNone;
    bool inLongLine = false;  // the rest of a line too long is still coming
    for (;;) {
        std::string line;
        const LineResult got = ReadLine(line, kMaxLineChars);
        if (got == LineResult::kNoData) return Fetch::kLost;
        if (got == LineResult::kTooLong) {
            // Read no further than the bound at a time; the message is not used.
            if (defect == Defect::kNone) defect = Defect::kLongLine;
            inLongLine = true;
            continue;
        }
        if (inLongLine) {  // the end of that long line
            inLongLine = false;
            continue;
        }
        if (line == ".") break;
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        name.Take(line);
        if (defect != Defect::kNone) continue;  // read to the end, keep nothing
        bytes += line.size() + 2;
        if (bytes > maxBytes) {
            defect = Defect::kTooBig;
            lines.clear();
            lines.shrink_to_fit();
            continue;
        }
        lines.push_back(std::move(line));
    }
    if (defect == Defect::kNone) {
        Mail read;
        if (MimeReader::Read(lines, mailDirectory_, read)) {
            mail = std::move(read);
            return Fetch::kMail;
        }
        defect = Defect::kBadMime;
    }
    const std::string from = name.From();
    const std::string subject = name.Subject();
    switch (defect) {
        case Defect::kTooBig:
            LimitedLogLine(kDiscardCause, LogLevel::Notice,
                           "<Mail>:mensagem %d maior que %u bytes descartada (de %s, assunto "
                           "\"%s\")",
                           n, maxBytes, from.c_str(), subject.c_str());
            break;
        case Defect::kLongLine:
            LimitedLogLine(kDiscardCause, LogLevel::Notice,
                           "<Mail>:mensagem %d com linha de mais de %zu caracteres descartada (de "
                           "%s, assunto \"%s\")",
                           n, kMaxLineChars, from.c_str(), subject.c_str());
            break;
        default:
            LimitedLogLine(kDiscardCause, LogLevel::Notice,
                           "<Mail>:mensagem %d com estrutura MIME inválida descartada (de %s, "
                           "assunto \"%s\")",
                           n, from.c_str(), subject.c_str());
            break;
    }
    return Fetch::kBroken;
}

void PopClient::RemoveAttachment(const Mail& mail) {
    if (mail.attachment.empty()) return;
    const std::string path = mailDirectory_ + mail.attachment;
    if (platform::FileSystem::Exists(path)) platform::FileSystem::Remove(path);
}

bool PopClient::Delete(int n) {
    return Send("DELE %d\r\n", n) && ReadStatus();
}

bool PopClient::Quit() {
    return Send("QUIT\r\n") && ReadStatus();
}

bool PopClient::RunDialogue() {
    if (!Connect()) return false;
    const int count = Login();
    if (count < 0) return false;
    const int last = count > kMaxMessagesPerSession ? kMaxMessagesPerSession : count;
    bool ok = true;
    for (int n = 1; n <= last && ok && !IsAborted(); ++n) {
        Mail mail;
        switch (Retrieve(n, mail)) {
            case Fetch::kMail:
                receiver_.OnMail(mail);
                RemoveAttachment(mail);
                ok = Delete(n);
                break;
            case Fetch::kBroken:
                ok = Delete(n);
                break;
            case Fetch::kLost:
                ok = false;
                break;
        }
    }
    // QUIT even after a failure: only it makes the deletions so far final, so that a message
    // already handled is not handled again by the next session.
    if (IsExpired()) AllowLastWord();
    const bool quit = Quit();
    return ok && quit;
}

#include "Aplicativos/Interfaces/Mail/PopClient.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MimeReader.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/Erro.h"

namespace {

std::atomic<std::uint32_t> g_maxMessageBytes{PopClient::kMaxMessageBytes};

}  // namespace

void PopClient::SetMaxMessageBytes(std::uint32_t bytes) {
    g_maxMessageBytes.store(bytes);
}

std::uint32_t PopClient::MaxMessageBytes() {
    return g_maxMessageBytes.load();
}

PopClient::PopClient(MailReceiver& receiver, const char* host, std::uint16_t port, const char* user,
                     const char* password, const std::string& mailDirectory)
    : TextInterface(host, port),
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
        return status.rfind("-ERR", 0) == 0 ? Fetch::kBroken : Fetch::kLost;
    }
    const std::uint32_t maxBytes = MaxMessageBytes();
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    bool tooBig = false;
    for (;;) {
        std::string line;
        if (ReadLine(line, kMaxLineChars) != LineResult::kLine) return Fetch::kLost;
        if (line == ".") break;
        if (tooBig) continue;  // read to the end, keep nothing
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        bytes += line.size() + 2;
        if (bytes > maxBytes) {
            tooBig = true;
            lines.clear();
            lines.shrink_to_fit();
            continue;
        }
        lines.push_back(std::move(line));
    }
    if (tooBig) {
        TracerPrintf("<Mail>:mensagem %d maior que %u bytes descartada", n, maxBytes);
        return Fetch::kBroken;
    }
    Mail read;
    if (!MimeReader::Read(lines, mailDirectory_, read)) {
        TracerPrintf("<Mail>:mensagem %d com estrutura MIME inválida", n);
        return Fetch::kBroken;
    }
    mail = std::move(read);
    return Fetch::kMail;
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
    const int last = count > kMaxMessagesPerSession ? count - kMaxMessagesPerSession : 0;
    bool ok = true;
    for (int n = count; n > last && ok && !IsAborted(); --n) {
        Mail mail;
        switch (Retrieve(n, mail)) {
            case Fetch::kMail:
                receiver_.OnMail(mail);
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
    const bool quit = Quit();
    return ok && quit;
}

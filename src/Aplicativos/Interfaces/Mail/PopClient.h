#pragma once
// One POP3 session (RFC 1939) on the text client: log in, fetch every message, newest first,
// hand each to the receiver, delete it, and log out (which makes the server delete for good).
//
//   S: +OK ...                      (greeting)
//   C: USER <user>      S: +OK ...
//   C: PASS <password>  S: +OK ...  (the password never reaches the log)
//   C: STAT             S: +OK <count> <size>
//   C: RETR <n>         S: +OK ...  then the message's lines, dot-stuffed, ended by "."
//   C: DELE <n>         S: +OK ...
//   C: QUIT             S: +OK ...
//
// Every line from the server is bounded (kMaxLineChars), every message too (MaxMessageBytes():
// a longer one is read to its end, not handled, and deleted), and one session handles at most
// kMaxMessagesPerSession messages; the rest wait for the next session.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/Mail.h"
#include "Aplicativos/Interfaces/Mail/MailReceiver.h"
#include "Aplicativos/Interfaces/Mail/TextInterface.h"

class PopClient : public TextInterface {
public:
    static constexpr std::uint16_t PORT_POP3 = 110;
    static constexpr std::size_t kMaxUserChars = 79;
    static constexpr std::size_t kMaxPasswordChars = 79;
    static constexpr std::size_t kMaxLineChars = 8192;
    static constexpr std::size_t kMaxStatusChars = 512;
    static constexpr std::uint32_t kMaxMessageBytes = 4u << 20;
    static constexpr int kMaxMessagesPerSession = 100;

    // The longest message handled by the sessions from now on (kMaxMessageBytes unless set);
    // tests lower it so that an oversized message need not be megabytes long.
    static void SetMaxMessageBytes(std::uint32_t bytes);
    static std::uint32_t MaxMessageBytes();

    // What became of one RETR.
    enum class Fetch { kMail, kBroken, kLost };

    PopClient(MailReceiver& receiver, const char* host, std::uint16_t port, const char* user,
              const char* password, const std::string& mailDirectory);

    // The whole session. False when it ended early.
    // The reader thread is stopped before this object's own members and virtual operations go.
    ~PopClient() override;

    bool RunDialogue();
    // Waits for the greeting.
    bool Connect();
    // The message count, or -1.
    int Login();
    // kMail with the message in `mail`; kBroken when the message was read but cannot be used
    // (it may still be deleted); kLost when the session cannot go on.
    Fetch Retrieve(int n, Mail& mail);
    bool Delete(int n);
    bool Quit();

private:
    // One status line: true for "+OK", false for "-ERR", a time-out or a line too long.
    bool ReadStatus(std::string* text = nullptr);
    void Cleanse(std::string& text);

    MailReceiver& receiver_;
    std::string user_;
    std::string password_;
    std::string mailDirectory_;
};

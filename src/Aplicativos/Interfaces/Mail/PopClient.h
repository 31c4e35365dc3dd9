#pragma once
// One POP3 session (RFC 1939) on the text client: log in, fetch every message, oldest first (so
// that mailed commands run in the order they were sent), hand each to the receiver, delete it,
// and log out (which makes the server delete for good).
//
//   S: +OK ...                      (greeting)
//   C: USER <user>      S: +OK ...
//   C: PASS <password>  S: +OK ...  (the password never reaches the log)
//   C: STAT             S: +OK <count> <size>
//   C: RETR <n>         S: +OK ...  then the message's lines, dot-stuffed, ended by "."
//   C: DELE <n>         S: +OK ...
//   C: QUIT             S: +OK ...
//
// Every message fetched is deleted, whatever became of it: one that cannot be used (longer than
// MaxMessageBytes(), a line longer than kMaxLineChars, a broken MIME structure, or "-ERR" to its
// RETR) is read to its end, not handed over, named in one log line and deleted, so that it never
// holds up the messages after it. Only a session that cannot go on (the server silent for the
// per-byte time-out, the session's deadline passed, or the server gone) leaves the message for
// the next one; such a session still says QUIT, past its deadline within one more per-byte
// time-out, so that the deletions made so far are final. A status line is bounded too
// (kMaxStatusChars), and one session handles at most kMaxMessagesPerSession messages; the rest
// wait for the next session.
//
// The files a message's attachments were saved to (in the mail directory) live only while the
// receiver's OnMail runs: the session removes them when it returns.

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
              const char* password, const std::string& mailDirectory,
              const MailTimings& timings = {});

    // The whole session. False when it ended early.
    // The reader thread is stopped before this object's own members and virtual operations go.
    ~PopClient() override;

    bool RunDialogue();
    // Waits for the greeting.
    bool Connect();
    // The message count, or -1.
    int Login();
    // kMail with the message in `mail`; kBroken when the message cannot be used (it is read to
    // its end and named in the log, and is to be deleted); kLost when the session cannot go on.
    Fetch Retrieve(int n, Mail& mail);
    bool Delete(int n);
    bool Quit();

private:
    // One status line: true for "+OK", false for "-ERR", a time-out or a line too long.
    bool ReadStatus(std::string* text = nullptr);
    void Cleanse(std::string& text);
    // Removes the file of a fetched message's attachment, if it is still there.
    void RemoveAttachment(const Mail& mail);

    MailReceiver& receiver_;
    std::string user_;
    std::string password_;
    std::string mailDirectory_;
};

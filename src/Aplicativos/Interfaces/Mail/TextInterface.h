#pragma once
// The line-oriented client of the mail applications: an outgoing TCP connection whose received
// bytes go into a small ring that the owning task reads byte by byte, with a time-out per byte.
// The connection's reader thread fills the ring (and waits while it is full); the owner's task
// ("Pop Server" or "Smtp Server") empties it.
//
// One client is one session, and the session has a deadline as well (MailTimings): from the
// client's making, sessionMs plus 1 s for every bytesPerSecond bytes carried so far, at most
// maxSessionMs. Every wait ends at the deadline at the latest, and a send goes out in pieces of
// kSendPieceBytes, each allowed no more than the time left; once the deadline has passed, every
// read and send fails and the session's line is written once:
//   "<Mail>:sessão POP3 com 127.0.0.1:110 encerrada: passou do prazo de 60 s"
// AllowLastWord then gives one last exchange (a QUIT) one more per-byte time-out.
//
// Two ways of reading what the server says:
//   WaitFor   looks for a keyword anywhere in the stream, case-insensitively, optionally keeping
//             the text received before it;
//   ReadLine  takes one line (up to LF; the CR LF is dropped), bounded in length.
// The last kKeepBehind bytes read stay in the ring, so that UngetByte can give back up to that
// many bytes even while the reader thread keeps filling it.
//
// Nothing sent through SendQuiet and nothing read through ReadLine is logged: message contents
// and passwords never reach the debug output.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include <chrono>

#include "Aplicativos/Interfaces/Mail/MailTimings.h"
#include "Drivers/Io/Eth/TcpClient.h"

class TextInterface : public TcpClient {
public:
    static constexpr std::uint32_t kRingBytes = 1000;
    // Bytes kept behind the read position for UngetByte; a keyword is at most this long.
    static constexpr std::uint32_t kKeepBehind = 64;
    // Silence after which a byte awaited counts as missing, unless the timings say otherwise.
    static constexpr std::uint32_t kByteTimeoutMs = MailTimings::kByteTimeoutMs;
    // Longest text that one formatted Send takes.
    static constexpr std::uint32_t kMaxSendChars = 2040;
    // A send goes out in pieces of at most this many bytes, the deadline looked at before each.
    static constexpr std::uint32_t kSendPieceBytes = 16384;

    enum class LineResult { kLine, kTooLong, kNoData };

    // `protocol` names the session in its line ("POP3", "SMTP").
    TextInterface(const char* host, std::uint16_t port, const MailTimings& timings = {},
                  const char* protocol = "TCP");
    ~TextInterface() override;

    // Waits until the connection has been made or has failed (or Abort, or the deadline); true
    // when it is up. The per-byte time-out only starts to count once the connection stands.
    bool WaitConnected();
    bool WaitConnected(std::uint32_t timeoutMs);
    // Empties the ring.
    void Reset();
    // The next byte, or -1 after timeoutMs of silence (the ring is then emptied), when the
    // connection has ended and nothing is left, or after Abort.
    int GetByte(std::uint32_t timeoutMs);
    // Reads the last n bytes again; false (and nothing moves) when fewer are kept.
    bool UngetByte(std::uint32_t n);
    // Makes every wait end at once and every later read fail; safe from any thread.
    void Abort();
    bool IsAborted() const;
    // True once the session's deadline has passed (and, after AllowLastWord, passed again).
    bool IsExpired() const;
    // After the deadline: reads and sends work again for one more per-byte time-out, for the last
    // word of the session (a POP3 QUIT, which makes its deletions final).
    void AllowLastWord();
    const MailTimings& Timings() const { return timings_; }

    // Formats up to kMaxSendChars characters and sends them as they are; logs "<Mail>:Send:%s".
    bool Send(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Sends a command line whose log shows `shown` instead of the text (a password).
    bool SendMasked(const std::string& text, const char* shown);
    // Sends without a log line.
    bool SendQuiet(const std::string& text);

    // Looks for `keyword` (case-insensitive) in what arrives, every byte awaited for up to the
    // timings' byteTimeoutMs. With a prefix, the prefix is found first. With a capture, the text
    // received before the keyword is kept in it; reaching captureSize characters fails. With no
    // keyword, the ring is emptied and any byte is awaited.
    bool WaitFor(const char* keyword, std::string* capture = nullptr, std::size_t captureSize = 0,
                 const char* prefix = nullptr);
    // One line without its CR LF. kTooLong when more than maxChars characters come before the LF
    // (the line is then read no further); kNoData after a time-out, the deadline or the end of the
    // connection. Without a time-out, the timings' byteTimeoutMs.
    LineResult ReadLine(std::string& line, std::size_t maxChars);
    LineResult ReadLine(std::string& line, std::size_t maxChars, std::uint32_t timeoutMs);

    int OnStart() override;

protected:
    void OnByte(std::uint8_t byte) override;
    void OnBytes(const std::uint8_t* data, std::size_t count) override;
    void OnDisconnect() override;
    void OnStop() override;

private:
    using SteadyClock = std::chrono::steady_clock;

    void ResetLocked();
    void MarkEnded();
    // Waits for a byte as GetByte does; false when GetByte would give -1.
    bool WaitForByteLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs);
    // The next byte of a ring that holds one.
    std::uint8_t TakeByteLocked();
    // Sends the bytes piece by piece within the deadline; no log line.
    bool SendBytes(const char* data, std::size_t n);
    // The deadline once `more` bytes than so far have been carried.
    SteadyClock::time_point DeadlineLocked(std::uint64_t more = 0) const;
    // The deadline has passed: reads and sends fail from now on; the line is written once (the
    // lock is let go meanwhile).
    void ExpireLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable dataReady_;
    std::condition_variable spaceReady_;
    std::uint8_t ring_[kRingBytes] = {};
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
    std::uint32_t unread_ = 0;
    std::uint32_t behind_ = 0;  // bytes before read_ that UngetByte may give back
    bool attempted_ = false;    // the connection has been made or has failed
    bool ended_ = false;        // the connection has ended: nothing more will arrive
    bool aborted_ = false;

    const MailTimings timings_;
    const std::string protocol_;
    const SteadyClock::time_point start_;
    std::uint64_t carried_ = 0;  // bytes received and sent
    bool expired_ = false;
    bool reported_ = false;  // the session's line is written
    SteadyClock::time_point lastWordUntil_{};
};

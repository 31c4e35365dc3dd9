#pragma once
// The line-oriented client of the mail applications: an outgoing TCP connection whose received
// bytes go into a small ring that the owning task reads byte by byte, with a time-out per byte.
// The connection's reader thread fills the ring (and waits while it is full); the owner's task
// ("Pop Server" or "Smtp Server") empties it.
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

#include "Drivers/Io/Eth/TcpClient.h"

class TextInterface : public TcpClient {
public:
    static constexpr std::uint32_t kRingBytes = 1000;
    // Bytes kept behind the read position for UngetByte; a keyword is at most this long.
    static constexpr std::uint32_t kKeepBehind = 64;
    // Silence after which a byte awaited counts as missing.
    static constexpr std::uint32_t kByteTimeoutMs = 3000;
    // Longest text that one formatted Send takes.
    static constexpr std::uint32_t kMaxSendChars = 2040;

    enum class LineResult { kLine, kTooLong, kNoData };

    TextInterface(const char* host, std::uint16_t port);
    ~TextInterface() override;

    // Waits until the connection has been made or has failed (or Abort); true when it is up.
    // The per-byte time-out only starts to count once the connection stands.
    bool WaitConnected(std::uint32_t timeoutMs = kConnectTimeoutMs + kByteTimeoutMs);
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

    // Formats up to kMaxSendChars characters and sends them as they are; logs "<Mail>:Send:%s".
    bool Send(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Sends a command line whose log shows `shown` instead of the text (a password).
    bool SendMasked(const std::string& text, const char* shown);
    // Sends without a log line.
    bool SendQuiet(const std::string& text);

    // The silence after which WaitFor gives up (kByteTimeoutMs unless set); tests shorten it.
    static void SetByteTimeoutMs(std::uint32_t ms);
    static std::uint32_t ByteTimeoutMs();

    // Looks for `keyword` (case-insensitive) in what arrives, every byte awaited for up to
    // ByteTimeoutMs(). With a prefix, the prefix is found first. With a capture, the text received
    // before the keyword is kept in it; reaching captureSize characters fails. With no keyword,
    // the ring is emptied and any byte is awaited.
    bool WaitFor(const char* keyword, std::string* capture = nullptr, std::size_t captureSize = 0,
                 const char* prefix = nullptr);
    // One line without its CR LF. kTooLong when more than maxChars characters come before the LF
    // (the line is then read no further); kNoData after a time-out or the end of the connection.
    LineResult ReadLine(std::string& line, std::size_t maxChars,
                        std::uint32_t timeoutMs = kByteTimeoutMs);

    int OnStart() override;

protected:
    void OnByte(std::uint8_t byte) override;
    void OnBytes(const std::uint8_t* data, std::size_t count) override;
    void OnDisconnect() override;
    void OnStop() override;

private:
    void ResetLocked();
    void MarkEnded();
    // Waits for a byte as GetByte does; false when GetByte would give -1.
    bool WaitForByteLocked(std::unique_lock<std::mutex>& lock, std::uint32_t timeoutMs);
    // The next byte of a ring that holds one.
    std::uint8_t TakeByteLocked();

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
};

#pragma once
// The times of the mail applications' sessions: one object that the owner passes down
// (MailServer -> MailClient -> PopServer and SmtpServer -> each session's client), so that a test
// shortens them for its own objects and no other.
//
// A session (one POP3 poll, one SMTP delivery) is bounded twice: every byte awaited within
// byteTimeoutMs of silence, and the whole dialogue within its deadline, which is sessionMs from
// its start plus 1 s for every bytesPerSecond bytes it has carried so far (sent or received), and
// never later than maxSessionMs from its start. So a server that drips a byte now and then holds
// a session no longer than sessionMs, while one that carries a big mail at a sound pace gets the
// time it needs.

#include <cstdint>

struct MailTimings {
    static constexpr std::uint32_t kByteTimeoutMs = 3000;
    static constexpr std::uint32_t kSessionMs = 60000;
    static constexpr std::uint32_t kBytesPerSecond = 4096;
    static constexpr std::uint32_t kMaxSessionMs = 30 * 60 * 1000;
    static constexpr std::uint32_t kSmtpRetryMs = 10000;

    // Silence after which a byte awaited counts as missing.
    std::uint32_t byteTimeoutMs = kByteTimeoutMs;
    // The deadline of a session, before what it carries.
    std::uint32_t sessionMs = kSessionMs;
    // Each this many bytes carried add 1 s to the deadline (0: nothing is added).
    std::uint32_t bytesPerSecond = kBytesPerSecond;
    // The deadline never lies further than this from the session's start.
    std::uint32_t maxSessionMs = kMaxSessionMs;
    // The wait before a mail that could not be sent is tried again.
    std::uint32_t smtpRetryMs = kSmtpRetryMs;
};

#pragma once
// Checks and clean-ups of what goes into a mail's envelope and headers. An address or a text
// that reaches an SMTP command or a header line passes through here first, so that neither a
// setting nor a fetched mail can add a command or a header line of its own (no CR, LF or other
// control character ever gets through).

#include <cstddef>
#include <cstdint>
#include <string>

class MailAddress {
public:
    static constexpr std::size_t kMaxAddressChars = 79;
    static constexpr std::size_t kMaxHostChars = 79;

    // local@domain, at most kMaxAddressChars characters, made of the characters an address
    // may hold unquoted (no blank, no control character, no brackets or quotes).
    static bool IsSafe(const std::string& address);
    // A HELO name: letters, digits, '.', '-', '_', '[', ']' and ':' only, not empty.
    static bool IsSafeName(const std::string& name);
    // The address of a header value such as "Name <a@b.c>" or "a@b.c (Name)"; empty when the
    // value holds no safe address.
    static std::string Extract(const std::string& headerValue);
    // The address a "Received:" header says its server took the mail from: the last address
    // of its "from" clause that is not the name the client gave (after "helo"), as a literal
    // ("[192.0.2.1]", "[IPv6:2001:db8::1]") or a bare IPv4 address in parentheses, without the
    // brackets; empty when there is none. The "from" clause runs from the start up to " by "
    // outside parentheses:
    //   from mx.example.net (mx.example.net [192.0.2.1]) by mail.example.org with ESMTP id ...
    //   from [192.0.2.1] (helo=[198.51.100.7]) by mail.example.org with esmtp ...
    //   from unknown (HELO 198.51.100.7) (192.0.2.1) by mail.example.org with SMTP ...
    static std::string ReceivedFrom(const std::string& headerValue);
    // The text on one line: every control character becomes a blank, blanks at both ends go,
    // and at most maxChars characters are kept.
    static std::string CleanText(const std::string& text, std::size_t maxChars);
    // "host" or "host:port" (port 1 to 65535). False for an empty host or a bad port.
    static bool SplitHostPort(const std::string& text, std::uint16_t defaultPort, std::string& host,
                              std::uint16_t& port);
};

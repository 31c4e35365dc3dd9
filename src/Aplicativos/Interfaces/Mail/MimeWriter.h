#pragma once
// The message that the SMTP sender hands over after DATA: the header lines, then a two-part MIME
// body, every line ended by CR LF (dot-stuffing is the sender's business):
//
//   From: <sender>
//   To: <recipient>
//   Subject: <subject, RFC 2047 words when it is not plain ASCII>
//   Date: <RFC 5322 date>
//   MIME-Version: 1.0
//   Content-Type: multipart/mixed;
//   <TAB>boundary="----=_NextPart_000_0019_01C49C02.C3353BD0"
//
//   This is a multi-part message in MIME format.
//
//   ------=_NextPart_000_0019_01C49C02.C3353BD0
//   Content-Type: text/plain;
//   <TAB>charset="iso-8859-1"
//   Content-Transfer-Encoding: quoted-printable
//
//   <body, quoted-printable>
//   ------=_NextPart_000_0019_01C49C02.C3353BD0
//   Content-Type: application/octet-stream;
//   <TAB>name="Amostra.log"
//   Content-Transfer-Encoding: base64
//   Content-Disposition: attachment;
//   <TAB>filename="Amostra.log"
//
//   <attachment, base64, 60 characters a line>
//
//   ------=_NextPart_000_0019_01C49C02.C3353BD0--
//
// The attachment part is always there and always named "Amostra.log"; with nothing to attach it
// is empty. The boundary cannot occur inside either part: '=' is always encoded in the text part
// and base64 has no '-' or '_'.

#include <ctime>
#include <string>

class MimeWriter {
public:
    static constexpr const char* kBoundary = "----=_NextPart_000_0019_01C49C02.C3353BD0";
    static constexpr const char* kAttachmentName = "Amostra.log";

    // `from` and `to` must be safe addresses and `subject` one line (see MailAddress); the
    // subject and body may be UTF-8 or ISO-8859-1 and go out as ISO-8859-1.
    static std::string Message(const std::string& from, const std::string& to,
                               const std::string& subject, const std::string& body,
                               const std::string& attachmentBytes, std::time_t date);
    // The MIME part of the message, from its MIME-Version line on.
    static std::string Mime(const std::string& body, const std::string& attachmentBytes);
    // "Sun, 14 Dec 2025 17:26:21 -0300" for the local time of `date`.
    static std::string DateText(std::time_t date);
};

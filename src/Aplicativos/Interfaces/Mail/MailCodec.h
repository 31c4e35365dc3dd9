#pragma once
// The content codecs of the mail applications.
//
// Quoted-printable (RFC 2045 6.7), as written:
//   - a line break of the text (CR LF, LF or CR) becomes CR LF;
//   - printable ASCII but '=' is sent as it is; a blank or tab is sent as it is unless it ends a
//     line, then as =20 / =09; every other byte as '=' and two upper-case hex digits;
//   - a line never gets longer than 76 characters: a soft break "=" CR LF goes in before.
// As read: "=" and two hex digits (either case) give that byte, "=" at the end of a line is a soft
// break, anything else is kept.
//
// Base64 (RFC 2045 6.8): the standard alphabet with '=' padding, kBase64LineChars characters a
// line, each line ended by CR LF; as read, characters outside the alphabet are skipped and the
// text ends at its first '='.
//
// Header words (RFC 2047): a text with bytes outside printable ASCII goes into one or more
// "=?iso-8859-1?Q?...?=" words of at most 75 characters, folded onto lines of their own, the
// first one short enough to share its line with the header's name (78 characters a line).

#include <cstddef>
#include <cstdint>
#include <string>

class MailCodec {
public:
    static constexpr std::size_t kMaxQpLineChars = 76;
    static constexpr std::size_t kBase64LineChars = 60;
    static constexpr std::size_t kMaxEncodedWordChars = 75;
    static constexpr std::size_t kMaxHeaderLineChars = 78;

    static std::string EncodeQuotedPrintable(const std::string& text);
    static std::string DecodeQuotedPrintable(const std::string& text);
    static std::string EncodeBase64(const std::string& bytes);
    static std::string DecodeBase64(const std::string& text);
    // The header value as it is when it is plain printable ASCII, else as encoded words; the
    // first line already holds `nameChars` characters ("Subject: ").
    static std::string EncodeHeaderText(const std::string& latin1, std::size_t nameChars = 0);
    // A UTF-8 text whose characters all fit ISO-8859-1 becomes ISO-8859-1; any other text is
    // taken to be ISO-8859-1 already and comes back as it is.
    static std::string ToLatin1(const std::string& text);
};

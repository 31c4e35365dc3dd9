/*
 * Builds the text of an outgoing message. Message writes From, To, an encoded Subject and Date,
 * then appends Mime. Mime always gives a two-part multipart/mixed body with a fixed boundary: the
 * text as quoted-printable Latin-1 and the attachment bytes as base64 under a fixed name. DateText
 * renders the local time with its offset from UTC.
 */
#include "Aplicativos/Interfaces/Mail/MimeWriter.h"

#include <cstdio>
#include <cstdlib>

#include "Aplicativos/Interfaces/Mail/MailCodec.h"

std::string MimeWriter::DateText(std::time_t date) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&date, &t);
    // tm_gmtoff is in seconds east of UTC: -10800 gives -180 minutes, printed "-0300"; 19800 gives
    // 330, printed "+0530".
    const long offset = t.tm_gmtoff / 60;
    const long absOffset = std::labs(offset);
    char text[64];
    // The remainders keep both table indexes in range whatever localtime_r left in the fields.
    std::snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[t.tm_wday % 7], t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', absOffset / 60,
                  absOffset % 60);
    return text;
}

std::string MimeWriter::Mime(const std::string& body, const std::string& attachmentBytes) {
    // Each part opens with "--" before the boundary; the closing line below adds "--" after it as
    // well.
    const std::string boundary = std::string("--") + kBoundary;
    std::string out;
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed;\r\n";
    out += std::string("\tboundary=\"") + kBoundary + "\"\r\n";
    out += "\r\n";
    out += "This is a multi-part message in MIME format.\r\n";
    out += "\r\n";
    out += boundary + "\r\n";
    out += "Content-Type: text/plain;\r\n";
    out += "\tcharset=\"iso-8859-1\"\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += "\r\n";
    // Converted to Latin-1 first so that the bytes match the iso-8859-1 charset declared above.
    out += MailCodec::EncodeQuotedPrintable(MailCodec::ToLatin1(body));
    // Puts the next delimiter on a line of its own.
    out += "\r\n";
    out += boundary + "\r\n";
    out += "Content-Type: application/octet-stream;\r\n";
    out += std::string("\tname=\"") + kAttachmentName + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n";
    out += std::string("\tfilename=\"") + kAttachmentName + "\"\r\n";
    out += "\r\n";
    // Empty attachmentBytes leave the part with an empty body; the part itself is still written.
    out += MailCodec::EncodeBase64(attachmentBytes);
    out += "\r\n";
    out += boundary + "--\r\n";
    out += "\r\n";
    return out;
}

std::string MimeWriter::Message(const std::string& from, const std::string& to,
                                const std::string& subject, const std::string& body,
                                const std::string& attachmentBytes, std::time_t date) {
    std::string out;
    out += "From: " + from + "\r\n";
    out += "To: " + to + "\r\n";
    const std::string name = "Subject: ";
    // name.size() tells the encoder that the 9 characters of "Subject: " already stand on the
    // line.
    out += name + MailCodec::EncodeHeaderText(MailCodec::ToLatin1(subject), name.size()) + "\r\n";
    out += "Date: " + DateText(date) + "\r\n";
    out += Mime(body, attachmentBytes);
    return out;
}

// The mail codecs, the address checks and the MIME reader, without any connection.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Mail/MailAccount.h"
#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MailClient.h"
#include "Aplicativos/Interfaces/Mail/MailCodec.h"
#include "Aplicativos/Interfaces/Mail/MimeReader.h"
#include "Aplicativos/Interfaces/Mail/MimeWriter.h"
#include "Aplicativos/Interfaces/Mail/SmtpClient.h"
#include "support/TempDir.h"

namespace {

// Splits text at LF and drops one trailing CR from each line, so CR LF and bare LF both end a
// line. A trailing break adds no empty line, because getline stops at the end. For example,
// "a\r\nb\r\n" gives {"a","b"}, and empty text gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Binary mode keeps every byte of a saved attachment as it is, NULs included, so the file can be
// compared byte for byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Measures lines without their CR, because LinesOf strips it. Empty text gives 0. The encoder
// tests compare the result with the codec's line limits.
std::size_t LongestLine(const std::string& text) {
    std::size_t longest = 0;
    for (const auto& l : LinesOf(text))
        longest = std::max(longest, l.size());
    return longest;
}

// Each case carries the rule it checks in why, which is printed beside a failing comparison.
TEST(MailCodec, QuotedPrintableEncodesAsTheStandardAsks) {
    struct Case {
        std::string in;
        std::string out;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", "", "empty text"},
        {std::string(70, 'a'), std::string(70, 'a'), "70 plain letters fit one line"},
        {std::string(21, '='), std::string(63, ' '), "21 '=' fit one line (filled below)"},
        {"a=b", "a=3Db", "'=' is always encoded"},
        {"ol\xE1", "ol=E1", "a byte above 0x7E"},
        {"a\nb", "a\r\nb", "LF becomes CR LF"},
        {"a\r\nb\rc", "a\r\nb\r\nc", "CR LF and CR are line breaks"},
        {"end \nnext\t", "end=20\r\nnext=09", "blanks that end a line are encoded"},
        {"a b\tc", "a b\tc", "inner blanks stay"},
        {"x\x01", "x=01", "control byte"},
    };
    // c is a copy, so the one case whose expected text is built here can be rewritten while the
    // table stays const.
    for (auto c : cases) {
        // The expected text for 21 '=' is built here: each '=' becomes "=3D", 63 characters in
        // all. That still fits one encoded line, so no soft break is expected.
        if (c.in == std::string(21, '=')) {
            c.out.clear();
            for (int i = 0; i < 21; ++i)
                c.out += "=3D";
        }
        EXPECT_EQ(MailCodec::EncodeQuotedPrintable(c.in), c.out) << c.why;
    }
}

// Every encoded line must stay within kMaxQpLineChars. Decoding must give back the input with each
// LF as CR LF, since the encoder writes CR LF breaks and the decoder keeps them.
TEST(MailCodec, QuotedPrintableLinesNeverPassSeventySixCharacters) {
    // These texts push the soft-break logic: 200 plain letters, 60 '=' that take three characters
    // each, 120 bytes above 0x7E, an '=' right after 75 letters, and a blank just before a hard
    // break after 74 letters.
    const std::vector<std::string> texts = {std::string(200, 'x'), std::string(60, '='),
                                            std::string(120, '\xE9'),
                                            std::string(75, 'y') + "=" + std::string(10, 'z'),
                                            std::string(74, 'k') + " \n" + std::string(3, 'k')};
    for (const auto& text : texts) {
        const std::string encoded = MailCodec::EncodeQuotedPrintable(text);
        EXPECT_LE(LongestLine(encoded), MailCodec::kMaxQpLineChars) << encoded;
        // No input holds a CR of its own, so turning each LF into CR LF is the whole expected
        // rewrite.
        std::string expected;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                expected += "\r\n";
            } else {
                expected += text[i];
            }
        }
        EXPECT_EQ(MailCodec::DecodeQuotedPrintable(encoded), expected);
    }
}

// Lenient input is decoded rather than refused: lower-case hex, a soft break before a bare LF, an
// '=' not followed by hex (kept as text), and a lone '=' at the end (dropped).
TEST(MailCodec, QuotedPrintableDecodes) {
    struct Case {
        const char* in;
        const char* out;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"=3D", "=", "upper-case hex"},
        {"=3d", "=", "lower-case hex is read too"},
        {"ab=\r\ncd", "abcd", "soft break"},
        {"ab=\ncd", "abcd", "soft break with a bare LF"},
        {"a=ZZb", "a=ZZb", "not hex: kept"},
        {"a=", "a", "a lone '=' at the end"},
        {"=E9t=E9", "\xE9t\xE9", "bytes above 0x7F"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailCodec::DecodeQuotedPrintable(c.in), c.out) << c.why;
    }
}

// Every output line, the last included, ends in CR LF, and empty input gives no line at all.
TEST(MailCodec, Base64EncodesWithPaddingOnShortLines) {
    EXPECT_EQ(MailCodec::EncodeBase64("abc"), "YWJj\r\n");
    EXPECT_EQ(MailCodec::EncodeBase64("a"), "YQ==\r\n");
    EXPECT_EQ(MailCodec::EncodeBase64("ab"), "YWI=\r\n");
    EXPECT_EQ(MailCodec::EncodeBase64(""), "");
    // 45 bytes make 15 groups of 3, so 60 characters: exactly one full line, 62 characters with
    // its CR LF.
    const std::string encoded = MailCodec::EncodeBase64(std::string(45, 'z'));
    EXPECT_EQ(encoded.size(), 62u);  // one full line of 60 and its CR LF
    // The longest of the lines for 1000 bytes must equal kBase64LineChars, which shows full lines
    // are filled exactly to the limit.
    EXPECT_EQ(LongestLine(MailCodec::EncodeBase64(std::string(1000, 'q'))),
              MailCodec::kBase64LineChars);
}

TEST(MailCodec, Base64RoundTripsEveryLength) {
    // A fixed seed makes the bytes, and any failure, the same on every run.
    std::mt19937 random(7);
    // Lengths 0 to 199 cover every remainder mod 3, so every padding form, and outputs of up to
    // several lines.
    for (std::size_t n = 0; n < 200; ++n) {
        std::string bytes(n, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        EXPECT_EQ(MailCodec::DecodeBase64(MailCodec::EncodeBase64(bytes)), bytes) << n;
    }
    // The decoder skips the CR LF, the blank and the '*', leaving "YWJj", which is "abc" as the
    // first check above shows.
    EXPECT_EQ(MailCodec::DecodeBase64("YW\r\nJ j*"), "abc") << "junk and breaks are skipped";
}

// Plain ASCII passes unchanged. The ISO-8859-1 subject must come out as encoded words that start
// with the iso-8859-1 Q prefix and keep no raw accented byte.
TEST(MailCodec, HeaderTextIsEncodedOnlyWhenItIsNotPlain) {
    EXPECT_EQ(MailCodec::EncodeHeaderText("Re:Comandos"), "Re:Comandos");
    const std::string subject =
        MailCodec::ToLatin1("Sistema de monitoração remota Maldren. (Notificação de alarme)");
    const std::string encoded = MailCodec::EncodeHeaderText(subject);
    EXPECT_EQ(encoded.rfind("=?iso-8859-1?Q?", 0), 0u) << encoded;
    EXPECT_EQ(encoded.find_first_of("\xE7\xE3"), std::string::npos);
    for (const auto& line : LinesOf(encoded)) {
        // A line may hold one character more than kMaxEncodedWordChars.
        EXPECT_LE(line.size(), MailCodec::kMaxEncodedWordChars + 1) << line;
    }
    // A control character cannot pass as such either.
    EXPECT_EQ(MailCodec::EncodeHeaderText("a\rb").find('\r'), std::string::npos);
}

TEST(MailCodec, Latin1ConversionTakesOnlyWhatFits) {
    // UTF-8 that maps into ISO-8859-1 is converted, text already in ISO-8859-1 is left alone, and
    // a character with no ISO-8859-1 form is kept as its UTF-8 bytes.
    EXPECT_EQ(MailCodec::ToLatin1("não"), "n\xE3o");
    EXPECT_EQ(MailCodec::ToLatin1("n\xE3o"), "n\xE3o") << "already ISO-8859-1";
    EXPECT_EQ(MailCodec::ToLatin1("€"), "€") << "beyond ISO-8859-1: left as it is";
    EXPECT_EQ(MailCodec::ToLatin1("plain"), "plain");
}

// Refused: empty text, a missing or empty local part or domain, two '@', angle brackets, blanks,
// CR, LF and DEL. The case with a line break and a second RCPT TO shows a second command can't
// ride along. The last two cases put the length limit between 79 and 80 characters.
TEST(MailAddress, OnlySafeAddressesPass) {
    struct Case {
        std::string address;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"ops@example.com", true},
        {"first.last+tag@mail.example-site.com.br", true},
        {"", false},
        {"nodomain", false},
        {"@example.com", false},
        {"a@", false},
        {"a@b@c", false},
        {"<a@b.c>", false},
        {"a b@c.d", false},
        {"a@b.c\r\nRCPT TO:<x@y.z>", false},
        {"a@b.c\n", false},
        {"a@b.c>", false},
        {"a@b.c\x7F", false},
        {std::string(70, 'a') + "@b.cd.efg", true},
        {std::string(71, 'a') + "@b.cd.efg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::IsSafe(c.address), c.safe) << c.address;
}

// Extract takes the address inside angle brackets, or else a bare address with its comment and
// blanks removed. An empty pair of brackets, an unclosed bracket, a line break inside the
// brackets, or text with no address all give an empty result.
TEST(MailAddress, ExtractsTheAddressOfAHeader) {
    struct Case {
        const char* value;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"<ops@example.com>", "ops@example.com"},
        {"Ops Team <ops@example.com>", "ops@example.com"},
        {"ops@example.com (Ops)", "ops@example.com"},
        {"  ops@example.com  ", "ops@example.com"},
        {"<>", ""},
        {"Ops <ops@example.com", ""},
        {"Ops <ops@example.com\r\nBcc: x@y.z>", ""},
        {"nobody", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::Extract(c.value), c.address) << c.value;
}

// What each kind of server writes: the address it took the mail from, never what the client
// called itself (HELO) or what the text after "by" says.
TEST(MailAddress, TakesTheAddressAReceivedLineRecorded) {
    // Each case pairs a Received value with the address its server took the mail from. Keywords
    // match in any case, and an IPv6 literal keeps its "IPv6:" tag. Empty results come from: an
    // octet above 255, only three octets, a non-address in brackets, an unclosed bracket, an empty
    // value, and a line with no from clause.
    struct Case {
        const char* value;
        const char* address;
    };
    const std::vector<Case> cases = {
        {"from mx.example.net (mx.example.net [192.0.2.1]) by mail.example.org (Postfix) with "
         "ESMTP id 4F; Mon, 1 Jan 2024 10:00:00 +0000",
         "192.0.2.1"},
        {"from [198.51.100.7] (unknown [192.0.2.1])\tby mail.example.org (Postfix) with SMTP",
         "192.0.2.1"},
        {"from [192.0.2.1] (helo=[198.51.100.7]) by mail.example.org with esmtp (Exim 4.96)",
         "192.0.2.1"},
        {"from host.example ([192.0.2.1] helo=[198.51.100.7]) by mail.example.org", "192.0.2.1"},
        {"from client.example ([192.0.2.1]) by box.example with LMTP id x", "192.0.2.1"},
        {"from unknown (HELO 198.51.100.7) (192.0.2.1) by mail.example.org with SMTP", "192.0.2.1"},
        {"from v6.example (v6.example [IPv6:2001:db8::5]) by mail.example.org", "IPv6:2001:db8::5"},
        {"FROM x (y [192.0.2.1]) BY z", "192.0.2.1"},
        {"from x (a comment with by inside [192.0.2.1]) by z ([203.0.113.9])", "192.0.2.1"},
        {"by mail.example.org (Postfix, from userid 1000) id 4F", ""},
        {"from x (y [300.0.2.1]) by z", ""},
        {"from x (y [192.0.2]) by z", ""},
        {"from x (y [local]) by z", ""},
        {"from [192.0.2.1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailAddress::ReceivedFrom(c.value), c.address) << c.value;
}

// CR and LF each become one blank, so "\r\n" leaves two blanks and the Bcc text can't start a
// header line. Blanks and tabs at the ends are trimmed, and the text is cut to the given length.
TEST(MailAddress, CleanTextKeepsOneLine) {
    EXPECT_EQ(MailAddress::CleanText("a\r\nBcc: x@y.z", 80), "a  Bcc: x@y.z");
    EXPECT_EQ(MailAddress::CleanText("  trim\t ", 80), "trim");
    EXPECT_EQ(MailAddress::CleanText("abcdef", 3), "abc");
}

// With no port the default of 25 is used. Port 0, a port above 65535, an empty port, a port with
// non-digits, empty text and a blank in the host all fail. Host and port are compared only on
// success, so the host column of failing cases is never checked.
TEST(MailAddress, SplitsHostAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    };
    const std::vector<Case> cases = {
        {"mail.example.com", true, "mail.example.com", 25},
        {"127.0.0.1:2525", true, "127.0.0.1", 2525},
        {"host:0", false, "host", 25},
        {"host:65536", false, "host", 25},
        {"host:", false, "host", 25},
        {"host:12x", false, "host", 25},
        {"", false, "", 25},
        {"bad host", false, "bad host", 25},
    };
    for (const auto& c : cases) {
        std::string host;
        // Starting port at 0 means a success that never wrote the port cannot match 25 or 2525.
        std::uint16_t port = 0;
        EXPECT_EQ(MailAddress::SplitHostPort(c.text, 25, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

// Return-Path's address wins over From's for mail.to. A folded Subject is joined with its leading
// blank kept. Body lines are joined with CR LF and no trailing break.
TEST(MimeReader, PlainMessageGivesSenderSubjectAndBody) {
    TempDir dir;
    Mail mail;
    ASSERT_TRUE(MimeReader::Read(LinesOf("Return-Path: <ops@example.com>\r\n"
                                         "From: Someone Else <other@example.com>\r\n"
                                         "Subject: Comandos da\r\n"
                                         " semana\r\n"
                                         "\r\n"
                                         "line one\r\n"
                                         "line two\r\n"),
                                 dir.Dir(), mail));
    EXPECT_EQ(mail.to, "ops@example.com") << "Return-Path comes first";
    EXPECT_EQ(mail.origin, "") << "no Received line";
    EXPECT_EQ(mail.subject, "Comandos da semana") << "folded header unfolded";
    EXPECT_EQ(mail.body, "line one\r\nline two");
    EXPECT_TRUE(mail.attachment.empty());

    // Of the trace lines, the topmost is the mailbox's own server's; the others came with the
    // mail.
    Mail traced;
    // Only the topmost Received line gives the origin. Its tab-folded continuation must be joined
    // before the bracketed address is found, and the forged address in the lower line is ignored.
    ASSERT_TRUE(MimeReader::Read(
        LinesOf("Received: from sender.example (sender.example\r\n"
                "\t[192.0.2.1]) by box.example with ESMTP id 1\r\n"
                "Received: from forged.example ([203.0.113.9]) by sender.example\r\n"
                "From: ops@example.com\r\n\r\nx\r\n"),
        dir.Dir(), traced));
    EXPECT_EQ(traced.origin, "192.0.2.1") << "a folded line read whole";

    // With no Return-Path, From supplies mail.to.
    Mail fromOnly;
    ASSERT_TRUE(
        MimeReader::Read(LinesOf("From: Ops <ops@example.com>\r\n\r\nx\r\n"), dir.Dir(), fromOnly));
    EXPECT_EQ(fromOnly.to, "ops@example.com");
}

TEST(MimeReader, WalksPartsAndSavesTheAttachmentUnderASafeName) {
    TempDir dir;
    // An outer multipart/mixed holds a multipart/alternative, whose boundary is quoted and holds a
    // blank, followed by a base64 attachment. The preamble and epilogue lie outside every part.
    const std::string message =
        "From: ops@example.com\r\n"
        "Subject: cmd\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=outer\r\n"
        "\r\n"
        "preamble\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"in ner\"\r\n"
        "\r\n"
        "--in ner\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "a=3Db =\r\n"
        "continued\r\n"
        "--in ner\r\n"
        "Content-Type: text/html\r\n"
        "\r\n"
        "<p>skipped</p>\r\n"
        "--in ner--\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream; name=\"ignored.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"..\\..\\evil/../../cmd.bin\"\r\n"
        "\r\n"
        "VQAGAAMA\r\n"
        "AAA=\r\n"
        "--outer--\r\n"
        "epilogue\r\n";
    Mail mail;
    ASSERT_TRUE(MimeReader::Read(LinesOf(message), dir.Dir(), mail));
    // The text/plain part becomes the body: =3D is decoded and the soft break joins "a=b " to
    // "continued". The HTML alternative adds nothing.
    EXPECT_EQ(mail.body, "a=b continued");
    // The Content-Disposition filename is used over the Content-Type name, reduced to what follows
    // its last '/' or '\'.
    EXPECT_EQ(mail.attachment, "cmd.bin");
    // The path is built as dir.Dir() plus the name, so Dir() ends with a separator. The expected
    // bytes hold NULs, so the string is given its length of 8.
    EXPECT_EQ(ReadFile(dir.Dir() + "cmd.bin"), std::string("U\0\6\0\3\0\0\0", 8));
}

TEST(MimeReader, RefusesBrokenStructures) {
    struct Case {
        std::string message;
        const char* why;
    };
    // The head opens multipart b0, and each pass opens one more inside the last, for 13 nested
    // multiparts (b0 to b12), none of them closed.
    std::string deep = "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 1; i <= 12; ++i) {
        deep += "--b" + std::to_string(i - 1) + "\r\nContent-Type: multipart/mixed; boundary=b" +
                std::to_string(i) + "\r\n\r\n";
    }
    const std::vector<Case> cases = {
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\n--x\r\n\r\nbody\r\n",
         "multipart without boundary"},
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: 7bit\r\n"
         "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nabc\r\n--x--\r\n",
         "attachment that is neither base64 nor quoted-printable"},
        {"MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n"
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "\r\nYWJj\r\n--x--\r\n",
         "attachment without a name"},
        {deep, "nesting beyond the bound"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Mail mail;
        EXPECT_FALSE(MimeReader::Read(LinesOf(c.message), dir.Dir(), mail)) << c.why;
    }
}

// The bound counts the parts a mail carries, not the multiparts that hold them.
TEST(MimeReader, AHundredPartsPassWhateverHoldsThemAndOneMoreDoesNot) {
    // Builds n base64 attachments named a0.bin to a(n-1).bin, each holding "abc", named through
    // Content-Type alone. The expected attachment is the last one, so the last saved name is the
    // one kept.
    auto attachments = [](int n) {
        std::string parts;
        for (int i = 0; i < n; ++i) {
            parts += "--top\r\nContent-Type: application/octet-stream; name=\"a" +
                     std::to_string(i) +
                     ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nYWJj\r\n";
        }
        return parts;
    };
    const std::string head =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=top\r\n\r\n";
    const std::string alternative =
        "--top\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n"
        "--alt\r\nContent-Type: text/plain\r\n\r\ncomandos\r\n--alt--\r\n";
    struct Case {
        std::string message;
        const char* attachment;  // the mail's attachment; null: the mail is refused
        const char* why;
    };
    // 100 parts pass in either layout, and 101 fail. The top multipart and the alternative that
    // wraps the text are not counted, only the text and the attachments.
    const std::vector<Case> cases = {
        {head + attachments(100) + "--top--\r\n", "a99.bin", "100 attachments in one multipart"},
        {head + alternative + attachments(99) + "--top--\r\n", "a98.bin",
         "a text in a nested multipart and 99 attachments"},
        {head + attachments(101) + "--top--\r\n", nullptr, "101 attachments"},
        {head + alternative + attachments(100) + "--top--\r\n", nullptr,
         "a text and 100 attachments"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Mail mail;
        EXPECT_EQ(MimeReader::Read(LinesOf(c.message), dir.Dir(), mail), c.attachment != nullptr)
            << c.why;
        if (c.attachment != nullptr) {
            EXPECT_EQ(mail.attachment, c.attachment) << c.why;
        }
    }
}

// The part after the last '/' or '\' is kept. An empty remainder becomes "_", a name made only of
// dots has each dot replaced, and each blank or byte above 0x7E becomes '_'. The result is cut to
// kMaxFileNameChars.
TEST(MimeReader, SafeFileNameNeverLeavesTheDirectory) {
    EXPECT_EQ(MimeReader::SafeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(MimeReader::SafeFileName("C:\\temp\\cmd.bin"), "cmd.bin");
    EXPECT_EQ(MimeReader::SafeFileName(".."), "__");
    EXPECT_EQ(MimeReader::SafeFileName("a/"), "_");
    EXPECT_EQ(MimeReader::SafeFileName("r\xE9sum\xE9 1.bin"), "r_sum__1.bin");
    EXPECT_LE(MimeReader::SafeFileName(std::string(1000, 'n')).size(),
              MimeReader::kMaxFileNameChars);
}

// With empty text and an empty log, the quoted-printable text part still holds one empty line. The
// attachment named Amostra.log is present and empty, and the closing boundary ends in "--".
TEST(MimeWriter, EmptyMailStillCarriesBothParts) {
    const std::string mime = MimeWriter::Mime("", "");
    const std::string boundary = std::string("--") + MimeWriter::kBoundary;
    EXPECT_NE(mime.find("quoted-printable\r\n\r\n\r\n" + boundary + "\r\n"), std::string::npos)
        << "the text part holds one empty line";
    EXPECT_NE(mime.find("filename=\"Amostra.log\"\r\n\r\n\r\n" + boundary + "--\r\n"),
              std::string::npos)
        << "the attachment part is there, empty";
}

TEST(MimeWriter, DateIsWrittenTheStandardWay) {
    // Only the length and the ", " after the weekday are checked. These hold in any local zone,
    // since the day always has two digits and the zone has the form +hhmm.
    const std::string date = MimeWriter::DateText(0);
    // "Thu, 01 Jan 1970 00:00:00 +0000" in UTC; the hour and zone follow the local time.
    EXPECT_EQ(date.size(), 31u) << date;
    EXPECT_EQ(date.substr(3, 2), ", ");
}

TEST(SmtpClientCodec, DotStuffingDoublesLeadingDots) {
    // A dot is added to each line that starts with '.', the first line and a last line without CR
    // LF included. Dots inside a line stay. Otherwise a lone "." line would end the SMTP DATA
    // early.
    EXPECT_EQ(SmtpClient::DotStuff(".\r\n..a\r\nb.c\r\n."), "..\r\n...a\r\nb.c\r\n..");
    EXPECT_EQ(SmtpClient::DotStuff("no dots\r\n"), "no dots\r\n");
}

}  // namespace

namespace {

// Packs text into a zero-filled field of bytes/2 16-bit words, the low byte first, and cuts text
// that is too long. For example, "ab" in 4 bytes gives {0x6261, 0}. Shorter text leaves a NUL
// after it, while text that fills the field has none.
std::vector<std::uint16_t> Text(const std::string& text, std::size_t bytes) {
    std::vector<std::uint16_t> w(bytes / 2, 0);
    for (std::size_t i = 0; i < text.size() && i < bytes; ++i) {
        w[i / 2] |=
            static_cast<std::uint16_t>(static_cast<unsigned char>(text[i]) << (8 * (i % 2)));
    }
    return w;
}

// One account record: a flag word, a 20-byte user field of 10 words, then a 10-byte password field
// of 5 words, so 16 words per record.
std::vector<std::uint16_t> Account(std::uint16_t flag, const std::string& user,
                                   const std::string& password) {
    std::vector<std::uint16_t> w = {flag};
    for (auto x : Text(user, 20))
        w.push_back(x);
    for (auto x : Text(password, 10))
        w.push_back(x);
    return w;
}

TEST(MailClient, ParsesTheLoginText) {
    struct Case {
        std::string text;
        bool ok;
        const char* user;
        const char* password;
    };
    // A comma is required and the user may be empty. "ad-min" is refused, and so is a user of 20
    // characters, while 19 pass. The password is cut to 9 characters, and reading stops at a NUL.
    const std::vector<Case> cases = {
        {"admin,s3nha", true, "admin", "s3nha"},
        {",s3nha", true, "", "s3nha"},
        {"ad-min,s3nha", false, "", ""},
        {"admin", false, "", ""},
        {std::string(19, 'u') + ",p", true, "uuuuuuuuuuuuuuuuuuu", "p"},
        {std::string(20, 'u') + ",p", false, "", ""},
        {"admin,0123456789abc", true, "admin", "012345678"},
        {std::string("admin,pw\0junk", 13), true, "admin", "pw"},
    };
    for (const auto& c : cases) {
        std::string user;
        std::string password;
        const bool ok = MailClient::ParseLogin(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                                               c.text.size(), user, password);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(user, c.user);
            EXPECT_EQ(password, c.password);
        }
    }
}

TEST(MailAccount, TheFirstAccountOfTheUserDecidesAndEmptyOnesNeverLogIn) {
    std::vector<std::uint16_t> list;
    // The records are: an empty one, admin with flag 1 and "right", a second admin with "other",
    // nopass with flag 2 and no password, and full with a 10-character password that fills its
    // field.
    for (const auto& a :
         {Account(0, "", ""), Account(1, "admin", "right"), Account(0, "admin", "other"),
          Account(2, "nopass", ""), Account(0, "full", "0123456789")}) {
        list.insert(list.end(), a.begin(), a.end());
    }
    list.push_back(0x4141);  // a partial record is ignored
    struct Case {
        const char* user;
        const char* password;
        bool accepted;
    };
    // Only admin's first record decides, so "other" and the prefix "righ" fail. Empty passwords
    // never log in. The 9-character prefix of full's 10-character password does not match either.
    const std::vector<Case> cases = {
        {"admin", "right", true},     {"admin", "other", false},
        {"admin", "righ", false},     {"", "", false},
        {"nopass", "", false},        {"nobody", "right", false},
        {"full", "012345678", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailAccount::Check(list, c.user, c.password), c.accepted)
            << c.user << "," << c.password;
    }
    // Flag gives the flag of the user's first record, and 0 for an unknown user.
    EXPECT_EQ(MailAccount::Flag(list, "admin"), 1);
    EXPECT_EQ(MailAccount::Flag(list, "nobody"), 0);
}

TEST(MailAccount, ReadsAlarmRecipientsAndAuthorisedSenders) {
    // An alarm record is a selector word followed by an 80-byte address field (40 words). The
    // second record's field is full, so it has no NUL and is read as all 80 characters.
    std::vector<std::uint16_t> alarms = {7};
    for (auto x : Text("a@example.com", 80))
        alarms.push_back(x);
    alarms.push_back('!');
    for (auto x : Text(std::string(80, 'x'), 80))
        alarms.push_back(x);
    const auto read = MailAccount::Alarms(alarms);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].selector, 7);
    EXPECT_EQ(read[0].address, "a@example.com");
    EXPECT_EQ(read[1].address.size(), 80u) << "a full field has no NUL";

    // The comparison ignores letter case, but a shorter address, an empty one, or an empty list of
    // senders is refused.
    const auto senders = Text("Admin@Example.com", 80);
    EXPECT_TRUE(MailAccount::IsAuthorised(senders, "admin@example.com"));
    EXPECT_FALSE(MailAccount::IsAuthorised(senders, "admin@example.co"));
    EXPECT_FALSE(MailAccount::IsAuthorised(senders, ""));
    EXPECT_FALSE(MailAccount::IsAuthorised({}, "admin@example.com"));
}

}  // namespace

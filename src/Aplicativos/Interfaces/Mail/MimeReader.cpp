/*
 * Parses the lines of one fetched message into a Mail. Read uses ReadEntity to split the top
 * entity's headers from its body and takes the sender, origin and subject from those headers. Only
 * when a MIME-Version header is present does it hand the top entity to a Walker. The Walker
 * recurses through multipart bodies, cuts each part at its delimiter lines and reads it again with
 * ReadEntity; it keeps the last text/plain part as the body and saves application/octet-stream
 * parts as files. The Walker's part count and its list of saved files last for one Read, so a
 * failure anywhere lets Read remove every file written for that message.
 */
#include "Aplicativos/Interfaces/Mail/MimeReader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "Aplicativos/Interfaces/Mail/MailCodec.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "Util/FileUtil.h"

namespace {

using Lines = std::vector<std::string>;
using Headers = std::vector<std::pair<std::string, std::string>>;  // lower-case name, value

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // A line of only spaces and tabs gives an empty string; returning here also keeps npos out of
    // the length computed below.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One entity: its headers, and the index of the first line of its body in [begin, end).
struct Entity {
    Headers headers;
    std::size_t bodyBegin = 0;
    std::size_t bodyEnd = 0;
};

// Headers run up to the first empty line. A line that starts with a space or tab continues the
// previous header, joined by one space: "Subject: a" then "\tb" gives ("subject", "a b"). A line
// without a colon is skipped. False only when more than kMaxHeaderLines header lines are read.
bool ReadEntity(const Lines& lines, std::size_t begin, std::size_t end, Entity& entity) {
    std::size_t i = begin;
    std::size_t count = 0;
    for (; i < end && !lines[i].empty(); ++i) {
        if (++count > MimeReader::kMaxHeaderLines) return false;
        const std::string& line = lines[i];
        // A folded line that comes before any header has nothing to join, so it falls through to
        // the colon search like an ordinary line.
        if ((line[0] == ' ' || line[0] == '\t') && !entity.headers.empty()) {
            entity.headers.back().second += " " + Trim(line);
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        entity.headers.emplace_back(Lower(Trim(line.substr(0, colon))),
                                    Trim(line.substr(colon + 1)));
    }
    // Skips the empty separator line; with no empty line before `end` the entity has headers only
    // and an empty body.
    entity.bodyBegin = i < end ? i + 1 : end;
    entity.bodyEnd = end;
    return true;
}

// Gives the first header of that name, and names are stored lower-case, so `name` must be
// lower-case.
const std::string* Header(const Entity& entity, const char* name) {
    for (const auto& h : entity.headers) {
        if (h.first == name) return &h.second;
    }
    return nullptr;
}

// "type/subtype; name=value; name="quoted value"": the lower-case type and the parameters.
struct HeaderValue {
    std::string value;
    Headers params;
};

// Example: `multipart/mixed; boundary="a\"b"` gives "multipart/mixed" and ("boundary", a"b). A
// quoted value keeps any ';' inside it and drops each backslash before the character it escapes.
HeaderValue ParseHeaderValue(const std::string& text) {
    HeaderValue out;
    std::size_t i = text.find(';');
    out.value = Lower(Trim(text.substr(0, i)));
    while (i != std::string::npos && i < text.size()) {
        ++i;  // past ';'
        const std::size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        const std::string name = Lower(Trim(text.substr(i, eq - i)));
        std::size_t j = eq + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        std::string value;
        if (j < text.size() && text[j] == '"') {
            for (++j; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size()) ++j;
                value.push_back(text[j]);
            }
            // After a quoted value, parsing resumes at the first ';' after the closing quote, so
            // any text between them is ignored.
            i = text.find(';', j);
        } else {
            i = text.find(';', j);
            value = Trim(text.substr(j, i == std::string::npos ? std::string::npos : i - j));
        }
        out.params.emplace_back(name, value);
    }
    return out;
}

const std::string* Param(const HeaderValue& value, const char* name) {
    for (const auto& p : value.params) {
        if (p.first == name) return &p.second;
    }
    return nullptr;
}

// Lines are joined by CR LF with none after the last, so "A","B" becomes "A\r\nB" and an empty
// range becomes "".
std::string JoinBody(const Lines& lines, std::size_t begin, std::size_t end) {
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        out += lines[i];
        if (i + 1 < end) out += "\r\n";
    }
    return out;
}

// `encoding` comes lower-cased from Walk; 7bit, 8bit, binary or any unknown name passes the text
// through unchanged.
std::string Decode(const std::string& encoding, const std::string& text) {
    if (encoding == "quoted-printable") return MailCodec::DecodeQuotedPrintable(text);
    if (encoding == "base64") return MailCodec::DecodeBase64(text);
    return text;
}

class Walker {
public:
    Walker(const Lines& lines, const std::string& directory, Mail& mail)
        : lines_(lines), directory_(directory), mail_(mail) {}

    // Depth counts multiparts: the top entity is 0, so at most kMaxDepth multiparts nest. parts_
    // counts every non-multipart entity, skipped types included. Each text/plain part overwrites
    // mail_.body, so the last one wins.
    bool Walk(const Entity& entity, std::size_t depth) {
        const std::string* typeText = Header(entity, "content-type");
        // A part without Content-Type is plain text (RFC 2045 5.2).
        const HeaderValue type = ParseHeaderValue(typeText != nullptr ? *typeText : "text/plain");
        const std::string* encodingText = Header(entity, "content-transfer-encoding");
        const std::string encoding = encodingText != nullptr ? Lower(*encodingText) : "7bit";

        if (type.value.rfind("multipart/", 0) == 0) {
            if (depth >= MimeReader::kMaxDepth) return false;
            return WalkMultipart(entity, type, depth);
        }
        // A multipart only holds the parts: it is bounded by the depth, and by the message's
        // lines that each of its delimiters takes.
        if (++parts_ > MimeReader::kMaxParts) return false;
        if (type.value == "text/plain") {
            mail_.body = Decode(encoding, JoinBody(lines_, entity.bodyBegin, entity.bodyEnd));
            return true;
        }
        if (type.value == "application/octet-stream") return SaveAttachment(entity, type, encoding);
        return true;  // any other type is skipped
    }

    // After a failed walk: every file saved for the message goes.
    void RemoveSaved() {
        for (const auto& name : saved_)
            Remove(name);
        saved_.clear();
        mail_.attachment.clear();
    }

private:
    bool WalkMultipart(const Entity& entity, const HeaderValue& type, std::size_t depth) {
        const std::string* boundary = Param(type, "boundary");
        if (boundary == nullptr || boundary->empty() ||
            boundary->size() > MimeReader::kMaxBoundaryChars) {
            return false;
        }
        const std::string open = "--" + *boundary;
        const std::string close = open + "--";
        std::size_t partBegin = 0;
        bool inPart = false;
        for (std::size_t i = entity.bodyBegin; i < entity.bodyEnd; ++i) {
            // Trailing blanks are cut before the delimiter is compared; an all-blank line gives
            // npos + 1 = 0, so it becomes empty.
            const std::string line = lines_[i].substr(0, lines_[i].find_last_not_of(" \t") + 1);
            const bool isClose = line == close;
            // Lines before the first delimiter (the preamble) fall here while inPart is false and
            // are ignored. With boundary b, the lines "--b","A","--b","B","--b--" give the parts
            // [1,2) and [3,4).
            if (line != open && !isClose) continue;
            if (inPart) {
                Entity part;
                if (!ReadEntity(lines_, partBegin, i, part) || !Walk(part, depth + 1)) return false;
            }
            // Anything after the closing delimiter (the epilogue) is never read.
            if (isClose) return true;
            inPart = true;
            partBegin = i + 1;
        }
        // No closing delimiter: the last part runs to the end of the body.
        if (inPart) {
            Entity part;
            if (!ReadEntity(lines_, partBegin, entity.bodyEnd, part) || !Walk(part, depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool SaveAttachment(const Entity& entity, const HeaderValue& type,
                        const std::string& encoding) {
        // An attachment in 7bit, 8bit or binary fails the whole message rather than being skipped.
        if (encoding != "base64" && encoding != "quoted-printable") return false;
        const std::string* name = nullptr;
        const std::string* disposition = Header(entity, "content-disposition");
        HeaderValue dispositionValue;
        if (disposition != nullptr) {
            dispositionValue = ParseHeaderValue(*disposition);
            name = Param(dispositionValue, "filename");
        }
        if (name == nullptr) name = Param(type, "name");
        if (name == nullptr || name->empty()) return false;
        const std::string fileName = MimeReader::SafeFileName(*name);
        const std::string bytes =
            Decode(encoding, JoinBody(lines_, entity.bodyBegin, entity.bodyEnd));
        std::FILE* file = FileUtil::CreateFileIn(directory_, fileName);
        if (file == nullptr) {
            TracerPrintf("<Mail>:anexo não pode ser gravado: %s", fileName.c_str());
            return false;
        }
        // Recorded before the bytes are written, so a file left half-written is still removed when
        // the walk fails. A repeated name is listed once.
        if (std::find(saved_.begin(), saved_.end(), fileName) == saved_.end())
            saved_.push_back(fileName);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed) return false;
        // Only the last attachment counts: the file of an earlier one goes at once.
        if (!mail_.attachment.empty() && mail_.attachment != fileName) Remove(mail_.attachment);
        mail_.attachment = fileName;
        return true;
    }

    void Remove(const std::string& name) {
        const std::string path = directory_ + name;
        // `directory_` ends with '/', so plain concatenation gives the path; a file already gone
        // is skipped.
        if (platform::FileSystem::Exists(path)) platform::FileSystem::Remove(path);
    }

    // References only: a Walker must not outlive the lines, directory and Mail given to it, which
    // Read keeps alive for the whole walk.
    const Lines& lines_;
    const std::string& directory_;
    Mail& mail_;
    std::size_t parts_ = 0;
    std::vector<std::string> saved_;  // every file written for the message
};

}  // namespace

std::string MimeReader::SafeFileName(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // Cuts from the front, keeping the last kMaxFileNameChars characters so that the extension
    // survives.
    if (last.size() > kMaxFileNameChars) last.erase(0, last.size() - kMaxFileNameChars);
    return FileUtil::SafeComponent(last);
}

bool MimeReader::Read(const Lines& lines, const std::string& mailDirectory, Mail& mail) {
    Entity top;
    // Too many header lines fails before anything in `mail` is set.
    if (!ReadEntity(lines, 0, lines.size(), top)) return false;
    std::string sender;
    if (const std::string* returnPath = Header(top, "return-path")) {
        sender = MailAddress::Extract(*returnPath);
    }
    if (sender.empty()) {
        if (const std::string* from = Header(top, "from")) sender = MailAddress::Extract(*from);
    }
    // Set even when empty: neither header held an address that MailAddress::Extract gave.
    mail.to = sender;
    // The topmost trace line is the mailbox's own server's: the others came with the mail.
    if (const std::string* received = Header(top, "received")) {
        mail.origin = MailAddress::ReceivedFrom(*received);
    }
    if (const std::string* subject = Header(top, "subject")) {
        mail.subject = MailAddress::CleanText(*subject, kMaxSubjectChars);
    }
    if (Header(top, "mime-version") == nullptr) {
        // Without MIME the body is taken raw: nothing is decoded and no attachment is saved.
        mail.body = JoinBody(lines, top.bodyBegin, top.bodyEnd);
        return true;
    }
    Walker walker(lines, mailDirectory, mail);
    if (walker.Walk(top, 0)) return true;
    // RemoveSaved also clears mail.attachment, but mail.body may already hold a part; the caller
    // must not use the mail.
    walker.RemoveSaved();
    return false;
}

/*
 * Turns the raw bytes of one browser socket into HttpRequest values and sends answers back without
 * blocking. ReadAvailable appends what the socket holds to in_, and while no answer is pending it
 * moves the deadline to the request's. Next cuts one request off the front of in_, or reports that
 * more bytes are needed. When a rule is broken it reports the failure, and Bad throws away
 * everything read. Queue and Flush keep an answer in out_ and send it piece by piece. A stalled
 * send sets the write deadline, and a finished one sets the next request's deadline or the idle
 * one.
 */
#include "Manager/Web/HttpConnection.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Statuses that Next reports through Bad. The server turns each one into an error page that closes
// the connection.
constexpr int kBadRequest = 400;
constexpr int kPayloadTooLarge = 413;
constexpr int kHeaderTooLarge = 431;
constexpr int kNotImplemented = 501;
constexpr int kVersionNotSupported = 505;
constexpr int kMethodNotAllowed = 405;

// ASCII lower case through unsigned char, so a byte above 0x7F never reaches tolower as a negative
// value. It is used for header names and the Connection value.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips only blanks and tabs, the whitespace allowed around a header value.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// An HTTP token: non-empty, visible ASCII only, with none of the separator characters. It is
// checked on the method and on each header name.
bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F ||
            std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoding; with `plus` a '+' is a blank (form encoding). False for a broken escape.
bool Decode(std::string_view in, bool plus, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '%') {
            // An escape needs two characters after the '%': "ab%4" has i=2 and size 4, so 4 >= 4
            // and the whole text is refused.
            if (i + 2 >= in.size()) return false;
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // Any byte can come out of this, including NUL; Next refuses a path that decodes to
            // one.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (plus && c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}

// "a=1&b=2" into vars; a pair that does not decode is dropped.
void AddVars(std::string_view text, HttpRequest& request) {
    // kMaxVars counts the query's and the posted form's variables together. Pairs past it are
    // dropped without notice.
    while (!text.empty() && request.vars.size() < HttpConnection::kMaxVars) {
        const std::size_t amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // "a=1&&b=2" yields an empty pair between the two '&', which is skipped. "a" without '='
        // gives a variable with an empty value.
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string name;
        std::string value;
        if (!Decode(pair.substr(0, eq), true, name)) continue;
        if (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), true, value)) continue;
        // A pair like "=x" decodes to an empty name and is dropped.
        if (name.empty()) continue;
        request.vars.emplace_back(std::move(name), std::move(value));
    }
}

}  // namespace

// Until the first byte of a request arrives, the connection has idleSeconds from its opening.
HttpConnection::HttpConnection(platform::Socket::Handle socket, double now,
                               const HttpLimits& limits)
    : socket_(socket),
      peer_(platform::Socket::PeerAddress(socket)),
      limits_(limits),
      deadline_(now + limits.idleSeconds) {}

// The place is given back before the socket closes.
HttpConnection::~HttpConnection() {
    place_.Release();
    platform::Socket::Close(socket_);
}

// With the default limits and 2000 bytes received: 10 + 2000/500 = 14 seconds, below the cap of
// 40, so the deadline is requestStart_ + 14.
double HttpConnection::RequestDeadline() const {
    const double allowed =
        limits_.requestSeconds + static_cast<double>(requestBytes_) / limits_.minBytesPerSecond;
    return requestStart_ + std::min(allowed, limits_.maxRequestSeconds);
}

bool HttpConnection::ReadAvailable(double now) {
    // Never more than one largest request ahead.
    const std::size_t limit = kMaxHeaderBytes + kMaxBodyBytes + kReadChunk;
    char buffer[kReadChunk];
    // The limit is 8192 + 65536 + 4096 = 77824 bytes. Past it, reading stops and the rest stays in
    // the socket until Next has taken a request.
    while (in_.size() < limit) {
        const long n = platform::Socket::Recv(socket_, buffer, sizeof buffer);
        if (n == platform::Socket::kWouldBlock) break;
        if (n <= 0) return false;
        // The first byte of a request starts its clock; Bad and a fully taken buffer reset it to
        // -1.
        if (requestStart_ < 0) requestStart_ = now;
        requestBytes_ += static_cast<std::size_t>(n);
        in_.append(buffer, static_cast<std::size_t>(n));
        // A short read means the socket had no more for now, which saves a Recv that would only
        // report would-block.
        if (static_cast<std::size_t>(n) < sizeof buffer) break;
    }
    // While an answer is pending, Flush owns the deadline (the write time), so reading must not
    // replace it.
    if (requestStart_ >= 0 && !HasOutput()) deadline_ = RequestDeadline();
    return true;
}

// Discards all read bytes, including any pipelined after the bad request, since the connection
// closes after the error answer.
HttpConnection::Parse HttpConnection::Bad(int& status, int code) {
    status = code;
    in_.clear();
    requestStart_ = -1.0;
    requestBytes_ = 0;
    return Parse::kBad;
}

HttpConnection::Parse HttpConnection::Next(HttpRequest& request, int& status) {
    request.Clear();
    // A head already read waits for the rest of its body: not read again for each byte dripped.
    if (in_.size() < wholeBytes_) return Parse::kNeedMore;
    // Cleared so that the head is parsed again once the body is whole.
    wholeBytes_ = 0;
    // Either blank line ends the head, whichever comes first. For "GET / HTTP/1.1\n\n" the end is
    // 14 and blank is 2, so the body starts at 16.
    std::size_t end = in_.find("\r\n\r\n");
    std::size_t blank = 4;
    const std::size_t lf = in_.find("\n\n");
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
        end = lf;
        blank = 2;
    }
    if (end == std::string::npos) {
        // No blank line yet: the client may still send more, unless more than kMaxHeaderBytes have
        // come without one.
        return in_.size() > kMaxHeaderBytes ? Bad(status, kHeaderTooLarge) : Parse::kNeedMore;
    }
    if (end + blank > kMaxHeaderBytes) return Bad(status, kHeaderTooLarge);

    std::string_view head(in_.data(), end);
    // Request line.
    std::size_t nl = head.find('\n');
    // The request line is split at exactly two spaces. "GET /a HTTP/1.1" gives method "GET",
    // target "/a" and version "HTTP/1.1"; a third space is refused.
    std::string_view line = head.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        return Bad(status, kBadRequest);
    }
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    bool http10 = false;
    // An "HTTP/" version other than 1.0 or 1.1 gets 505; anything else in that place is a
    // malformed line and gets 400.
    if (version == "HTTP/1.0") {
        http10 = true;
    } else if (version != "HTTP/1.1") {
        return Bad(status, version.substr(0, 5) == "HTTP/" ? kVersionNotSupported : kBadRequest);
    }
    if (!IsToken(method)) return Bad(status, kBadRequest);
    // A well-formed method other than these three gets 405 instead of 400.
    if (method != "GET" && method != "HEAD" && method != "POST") {
        return Bad(status, kMethodNotAllowed);
    }
    // Only origin-form targets are taken: a leading '/', with no space, control or non-ASCII byte.
    if (target.empty() || target[0] != '/') return Bad(status, kBadRequest);
    for (const char c : target) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F) return Bad(status, kBadRequest);
    }
    request.method.assign(method);
    const std::size_t q = target.find('?');
    // Drops the leading '/' and the query. For "/a/b?x=1", q is 4, so substr(1, 3) is "a/b" and
    // the query is "x=1".
    const std::string_view rawPath = target.substr(1, q == std::string_view::npos ? q : q - 1);
    // A '+' stays a '+' in the path; only form data turns it into a blank.
    if (!Decode(rawPath, false, request.path) || request.path.find('\0') != std::string::npos) {
        return Bad(status, kBadRequest);
    }
    if (q != std::string_view::npos) request.query.assign(target.substr(q + 1));

    // Headers.
    bool haveLength = false;
    std::size_t length = 0;
    std::string connection;
    while (!head.empty()) {
        nl = head.find('\n');
        line = head.substr(0, nl);
        head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line[0] == ' ' || line[0] == '\t') return Bad(status, kBadRequest);  // folded line
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            return Bad(status, kBadRequest);
        }
        // The 65th header line is refused as too large, not as malformed.
        if (request.headers.size() >= kMaxHeaders) return Bad(status, kHeaderTooLarge);
        std::string name = Lower(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        // Any CR left after trimming is a bare CR inside the value.
        for (const char c : value) {
            if (c == '\0' || c == '\r') return Bad(status, kBadRequest);
        }
        // Chunked or other encoded bodies are not read, so any Transfer-Encoding ends the request
        // with 501.
        if (name == "transfer-encoding") return Bad(status, kNotImplemented);
        if (name == "content-length") {
            // At most nine digits, so the number stays below 10^9 and fits a size_t without
            // overflow. Ten or more digits are reported as too large, not as malformed.
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string_view::npos) {
                return Bad(status, value.size() > 9 ? kPayloadTooLarge : kBadRequest);
            }
            std::size_t n = 0;
            for (const char c : value)
                n = n * 10 + static_cast<std::size_t>(c - '0');
            // Repeated Content-Length headers are allowed only when they agree.
            if (haveLength && n != length) return Bad(status, kBadRequest);
            haveLength = true;
            length = n;
        }
        if (name == "connection") connection = Lower(value);
        request.headers.emplace_back(std::move(name), std::string(value));
    }
    // 65536 is accepted, 65537 gets 413.
    if (length > kMaxBodyBytes) return Bad(status, kPayloadTooLarge);
    // The head is complete but the body is not. The total is remembered, so later calls return at
    // once until enough bytes are in.
    if (in_.size() < end + blank + length) {
        wholeBytes_ = end + blank + length;
        return Parse::kNeedMore;
    }

    // A body longer than Content-Length stays in in_ as the start of the next request.
    request.body = in_.substr(end + blank, length);
    in_.erase(0, end + blank + length);
    // What follows belongs to the next request, timed from this one's first byte.
    requestBytes_ = in_.size();
    // The clock runs on only when bytes of a next request are already waiting.
    if (in_.empty()) requestStart_ = -1.0;
    // HTTP/1.0 stays open only on an explicit keep-alive, and HTTP/1.1 closes only on "close".
    // Both are substring tests on the lowercased value.
    request.keepAlive = http10 ? connection.find("keep-alive") != std::string::npos
                               : connection.find("close") == std::string::npos;

    // Query variables go first and queryVarCount marks where they end, which is how FormVar tells
    // them apart.
    AddVars(request.query, request);
    request.queryVarCount = request.vars.size();
    request.peer = peer_;
    const std::string* type = request.Header("content-type");
    // A prefix match, so "application/x-www-form-urlencoded; charset=..." still counts. Other POST
    // bodies are left in body undecoded.
    if (request.method == "POST" && type != nullptr &&
        Lower(*type).rfind("application/x-www-form-urlencoded", 0) == 0) {
        AddVars(request.body, request);
    }
    // Counts whole requests only; Waiting reads it.
    ++requests_;
    return Parse::kRequest;
}

// Empties the buffer before appending when everything has been sent, so out_ does not grow across
// answers.
void HttpConnection::Queue(const std::string& bytes, bool close) {
    if (sent_ == out_.size()) {
        out_.clear();
        sent_ = 0;
    }
    out_ += bytes;
    if (close) closing_ = true;
}

// Sends until the socket would block, the send fails or out_ is empty.
bool HttpConnection::Flush(double now) {
    while (sent_ < out_.size()) {
        const long n = platform::Socket::Send(socket_, out_.data() + sent_, out_.size() - sent_);
        if (n == platform::Socket::kWouldBlock) {
            deadline_ = now + limits_.writeSeconds;
            return true;
        }
        if (n <= 0) {
            dead_ = true;
            return false;
        }
        sent_ += static_cast<std::size_t>(n);
    }
    out_.clear();
    sent_ = 0;
    // After a whole answer, a pipelined request already started keeps its own deadline; otherwise
    // the next request gets idleSeconds.
    deadline_ = requestStart_ >= 0 ? RequestDeadline() : now + limits_.idleSeconds;
    return true;
}

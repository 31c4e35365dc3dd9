/*
 * A small non-blocking web server driven by repeated calls to Poll. Each poll watches the listener
 * and every connection: it flushes pending answers, reads new bytes, answers each whole request
 * through Serve, accepts newcomers within a bound, then drops connections that are done or past
 * their time. Serve looks the path up among the registered handlers, which fill the body and may
 * call SetHeader, and otherwise serves a file. The request being answered lives in request_, so
 * GetVar, GetFormVar and GetHeader are only meaningful while a handler runs.
 */
#include "Manager/Web/HttpServer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "Manager/Web/HttpConnection.h"
#include "Platform/FileSystem.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"

namespace {

constexpr int kOk = 200;
constexpr int kNotFound = 404;
constexpr int kMethodNotAllowed = 405;
constexpr int kServerError = 500;
constexpr const char* kServerName = "OrvoMultiSite";

// ASCII-only case folding, enough for header names.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// A path below the file directory: names of letters, digits, '.', '_' and '-', none of them
// "." or "..", at most kMaxFileDepth deep.
bool IsPlainRelativePath(const std::string& url) {
    // Each part between slashes is checked. "css/a.css" passes at depth 2, while "a//b", "a/" and
    // "../x" fail on an empty part or "..".
    if (url.empty()) return false;
    int depth = 0;
    std::size_t start = 0;
    while (start <= url.size()) {
        std::size_t slash = url.find('/', start);
        if (slash == std::string::npos) slash = url.size();
        const std::string part = url.substr(start, slash - start);
        if (part.empty() || part == "." || part == ".." || ++depth > HttpServer::kMaxFileDepth) {
            return false;
        }
        for (const char c : part) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            if (!plain) return false;
        }
        // After the last part, start becomes size + 1, which ends the loop.
        start = slash + 1;
    }
    return true;
}

// Reads a file into out. It returns false when the file cannot be opened, when a read error
// occurs, or when the file grows past kMaxFileBytes.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::FILE* f = platform::FileSystem::Open(path, "rb");
    if (f == nullptr) return false;
    out.clear();
    char buffer[8192];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) {
            ok = std::ferror(f) == 0;
            break;
        }
        out.append(buffer, n);
        // The cap is checked after each chunk, so out may briefly hold up to 8191 bytes more than
        // kMaxFileBytes.
        if (out.size() > HttpServer::kMaxFileBytes) {
            ok = false;
            break;
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace

HttpServer::HttpServer() : HttpServer(Settings{}) {}

// Accepts per poll are half the places, at least 1 and at most kAcceptsPerPoll: 10 places give 5
// unless kAcceptsPerPoll is lower.
HttpServer::HttpServer(Settings settings)
    : clock_(std::move(settings.clock)),
      acceptsPerPoll_(std::clamp<std::size_t>(settings.places / 2, 1, kAcceptsPerPoll)),
      places_(settings.share, settings.places) {}

HttpServer::~HttpServer() {
    Shutdown();
}

// A given clock replaces the steady clock. Otherwise time is counted in seconds from epoch_, and
// every deadline is in these units.
double HttpServer::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

// Closes any earlier listener and connections first, so Init may be called again.
bool HttpServer::Init(std::uint16_t port, const std::string& address) {
    Shutdown();
    listener_ = platform::Socket::CreateTcp();
    if (listener_ == platform::Socket::kInvalid) return false;
    if (!platform::Socket::SetReuseAddress(listener_) ||
        !platform::Socket::Bind(listener_, address, port) ||
        !platform::Socket::Listen(listener_, kBacklog) ||
        !platform::Socket::SetNonBlocking(listener_)) {
        platform::Socket::Close(listener_);
        return false;
    }
    // Reads back the port actually bound rather than keeping the argument.
    port_ = platform::Socket::LocalPort(listener_);
    return true;
}

void HttpServer::Directory(const std::string& directory) {
    directory_ = directory;
    // A trailing '/' is added so that FindFile can simply append the URL.
    if (!directory_.empty() && directory_.back() != '/') directory_.push_back('/');
}

void HttpServer::Handle(const std::string& url, Handler handler) {
    // A later registration for the same URL replaces the earlier one. Handlers are looked up
    // before files.
    handlers_[url] = std::move(handler);
}

void HttpServer::File(const std::string& url, const std::string& path) {
    files_[url] = path;
}

void HttpServer::Shutdown() {
    // Each connection's destructor gives back its place and closes its socket before the listener
    // goes.
    connections_.clear();
    platform::Socket::Close(listener_);
    port_ = 0;
}

const char* HttpServer::GetVar(const std::string& name) const {
    // The pointer is into request_ and is valid only until the next request is parsed into it.
    const std::string* v = request_.Var(name);
    return v != nullptr ? v->c_str() : nullptr;
}

const char* HttpServer::GetFormVar(const std::string& name) const {
    const std::string* v = request_.FormVar(name);
    return v != nullptr ? v->c_str() : nullptr;
}

const char* HttpServer::GetHeader(const std::string& name) const {
    const std::string* v = request_.Header(name);
    return v != nullptr ? v->c_str() : nullptr;
}

void HttpServer::SetHeader(const std::string& name, const std::string& value) {
    // A name or value that could end the header line or start another is ignored.
    if (name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos || name.empty()) {
        return;
    }
    // Content-Type is kept once, the last value set winning. Other names may be repeated.
    if (EqualsNoCase(name, "Content-Type")) {
        for (auto& [n, v] : answerHeaders_) {
            if (EqualsNoCase(n, name)) {
                v = value;
                return;
            }
        }
    }
    answerHeaders_.emplace_back(name, value);
}

const char* HttpServer::ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // Any status not listed gets the generic reason "Error".
            return "Error";
    }
}

const char* HttpServer::ContentTypeOf(const std::string& path, bool page) {
    if (EndsWith(path, ".xml")) return "text/xml";
    if (EndsWith(path, ".xsl")) return "text/xsl";
    // A page's HTML is ISO-8859-1; a file names its own charset.
    if (EndsWith(path, ".html") || EndsWith(path, ".htm")) {
        // Handler pages are declared ISO-8859-1; for a static file no charset is claimed.
        return page ? "text/html; charset=ISO-8859-1" : "text/html";
    }
    if (EndsWith(path, ".css")) return "text/css";
    if (EndsWith(path, ".png")) return "image/png";
    if (EndsWith(path, ".gif")) return "image/gif";
    if (EndsWith(path, ".jpg")) return "image/jpeg";
    if (EndsWith(path, ".ico")) return "image/x-icon";
    if (EndsWith(path, ".js")) return "text/javascript";
    return page ? "text/plain; charset=ISO-8859-1" : "application/octet-stream";
}

std::string HttpServer::Answer(int status, const std::string& contentType, const std::string& body,
                               bool keepAlive, bool page) const {
    char line[128];
    std::snprintf(line, sizeof line, "HTTP/1.1 %d %s\r\n", status, ReasonOf(status));
    std::string head = line;
    head += "Server: ";
    head += kServerName;
    head += "\r\nContent-Type: " + contentType + "\r\n";
    // Content-Length is the body's size even for HEAD, where the body itself is left out.
    std::snprintf(line, sizeof line, "Content-Length: %zu\r\n", body.size());
    head += line;
    // Nothing of the console is shown inside another site's page, guessed at, or kept.
    head += "X-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n";
    head += "Referrer-Policy: same-origin\r\n";
    // Handler pages carry no-store and the headers the handler set. Static files carry no-cache
    // and never carry those headers.
    head += page ? "Cache-Control: no-store\r\n" : "Cache-Control: no-cache\r\n";
    if (page) {
        for (const auto& [name, value] : answerHeaders_) {
            // Content-Type is skipped here because it has already been written from contentType.
            if (!EqualsNoCase(name, "Content-Type")) head += name + ": " + value + "\r\n";
        }
    }
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    // After a bad request or a handler error, request_ has been cleared, so the method is empty
    // and the error page's body is sent.
    if (request_.method != "HEAD") head += body;
    return head;
}

std::string HttpServer::ErrorAnswer(int status) const {
    char text[256];
    // title_ is cut short if the page would pass 256 bytes.
    std::snprintf(text, sizeof text,
                  "<html><head><title>%s</title></head><body><h1>%d %s</h1></body></html>",
                  title_.c_str(), status, ReasonOf(status));
    // Errors always close the connection and never carry the handler's headers.
    return Answer(status, "text/html; charset=ISO-8859-1", text, false, false);
}

bool HttpServer::FindFile(const std::string& url, std::string& path) const {
    const auto it = files_.find(url);
    // A URL registered through File is served whatever its form. A URL under the directory must
    // pass IsPlainRelativePath.
    if (it != files_.end()) {
        path = it->second;
        return true;
    }
    if (directory_.empty() || !IsPlainRelativePath(url)) return false;
    path = directory_ + url;
    return true;
}

// A place costs the server a socket and its poll: when every place is taken a newcomer takes a
// stranger's, the oldest of the address past its share or holding the most, waiting or in the
// middle of a request, so that no peer that opens connections, or drips its requests, keeps a
// browser out, and none keeps out an address in good standing.
void HttpServer::Accept(double now) {
    // Bounded, so that a connection accepted in one poll has its request read in the next before
    // enough newcomers come to reach it: it is the newest place, and the oldest go first.
    for (std::size_t accepted = 0; accepted < acceptsPerPoll_; ++accepted) {
        // The listener is non-blocking, so an empty backlog ends this loop on the first invalid
        // handle.
        platform::Socket::Handle s = platform::Socket::Accept(listener_, true);
        if (s == platform::Socket::kInvalid) {
            // Out of descriptors, say: the listener is not watched for a moment instead of
            // waking every poll at once.
            if (!platform::Socket::LastErrorWouldBlock()) {
                // While paused, Poll does not watch the listener and waits no longer than the
                // pause.
                acceptPausedUntil_ = now + kAcceptPauseSeconds;
                LimitedLogLine("WebServer accept", LogLevel::Warning,
                               "WebServer: conexão não aceita (%s); nova tentativa em %d ms",
                               platform::Socket::LastErrorText().c_str(),
                               static_cast<int>(kAcceptPauseSeconds * 1000));
            }
            return;
        }
        // The connection's idle deadline starts now.
        auto connection = std::make_unique<HttpConnection>(s, now, limits_);
        HttpConnection* raw = connection.get();
        const bool known = IsKnown(raw->Peer());
        PendingConnections::Eviction eviction;
        // Closed at the end of this poll, with the connections that are done.
        PendingConnections::Place place = places_.Admit(
            raw->Peer(), [raw] { raw->MarkDead(); }, &eviction, known);
        // Logs the connection that Admit pushed out, if any. That connection's callback has marked
        // it dead, and it is removed at the end of this poll.
        places_.LogEviction("WebServer", raw->Peer(), eviction);
        if (!place.Held()) {
            const std::string cause = "WebServer busy";
            LimitedPeerLogLine(known ? KnownPeerCause(cause) : cause, raw->Peer(), LogLevel::Notice,
                               "WebServer: conexão de %s recusada (limite: total, %zu conexões que "
                               "não podem ser fechadas)",
                               raw->Peer().c_str(), places_.Total());
            // The refused connection's unique_ptr goes out of scope here, and its destructor
            // closes the socket.
            continue;
        }
        // The place is moved into the connection, which releases it when destroyed.
        connection->HoldPlace(std::move(place), known);
        platform::Socket::SetNoDelay(s, true);
        connections_.push_back(std::move(connection));
    }
}

// Returns false only when no complete request is waiting. Otherwise one answer, page or error, has
// been queued.
bool HttpServer::Serve(HttpConnection& connection, double now) {
    int status = 0;
    const HttpConnection::Parse parse = connection.Next(request_, status);
    if (parse == HttpConnection::Parse::kNeedMore) return false;
    if (parse == HttpConnection::Parse::kBad) {
        // Cleared so that no half-parsed method reaches Answer.
        request_.Clear();
        connection.Queue(ErrorAnswer(status), true);
        connection.Flush(now);
        return true;
    }

    // "/" decodes to an empty path and is served as index.html.
    const std::string url = request_.path.empty() ? std::string("index.html") : request_.path;
    // Cleared so that headers set for one request do not leak into the next.
    answerHeaders_.clear();
    const auto handler = handlers_.find(url);
    if (handler != handlers_.end()) {
        std::string body;
        try {
            handler->second(*this, body);
        } catch (const std::exception&) {
            DebugPrintf("WebServer error\n");
            connection.Queue(ErrorAnswer(kServerError), true);
            connection.Flush(now);
            return true;
        }
        // An XML document is sent as XML whatever its URL, so that the browser applies the
        // style sheet it names.
        std::string contentType =
            body.compare(0, 5, "<?xml") == 0 ? "text/xml" : ContentTypeOf(url, true);
        // A Content-Type set by the handler overrides both the XML test and the extension.
        for (const auto& [name, value] : answerHeaders_) {
            if (EqualsNoCase(name, "Content-Type")) contentType = value;
        }
        // The connection is closed after the answer when the request did not ask to keep it open.
        connection.Queue(Answer(kOk, contentType, body, request_.keepAlive, true),
                         !request_.keepAlive);
        connection.Flush(now);
        return true;
    }

    std::string path;
    std::string body;
    // A missing file is checked before the method, so a POST to an absent file gets 404, not 405.
    if (!FindFile(url, path) || !platform::FileSystem::Exists(path) ||
        platform::FileSystem::IsDirectory(path) || !ReadWholeFile(path, body)) {
        connection.Queue(ErrorAnswer(kNotFound), true);
        connection.Flush(now);
        return true;
    }
    if (request_.method == "POST") {
        connection.Queue(ErrorAnswer(kMethodNotAllowed), true);
        connection.Flush(now);
        return true;
    }
    connection.Queue(Answer(kOk, ContentTypeOf(url, false), body, request_.keepAlive, false),
                     !request_.keepAlive);
    connection.Flush(now);
    return true;
}

int HttpServer::Poll(int waitMs) {
    if (listener_ == platform::Socket::kInvalid) return 0;
    std::vector<platform::Socket::PollItem> items(connections_.size() + 1);
    items[0].socket = listener_;
    const double paused = acceptPausedUntil_ - Now();
    // Each connection is watched for either writing or reading, never both. Reading waits until
    // its answer has gone.
    items[0].want = paused > 0.0 ? 0u : platform::Socket::kReadable;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        items[i + 1].socket = connections_[i]->Socket();
        items[i + 1].want = connections_[i]->HasOutput() ? platform::Socket::kWritable
                                                         : platform::Socket::kReadable;
    }
    const bool watchWake = wake_ != nullptr && wake_->IsValid();
    if (watchWake) {
        // The wake event goes last, so that items[i + 1] still matches connections_[i] once it is
        // popped.
        items.push_back({wake_->Handle(), platform::Socket::kReadable, 0});
    }
    if (waitMs < 0 && !connections_.empty()) {
        // No longer than until the first connection's time-out.
        double first = connections_.front()->Deadline();
        for (const auto& c : connections_)
            first = std::min(first, c->Deadline());
        const double left = std::max(0.0, first - Now());
        // Rounded up, plus one more millisecond, because Expired needs now strictly past the
        // deadline. 2.5 ms left gives ceil(2.5) + 1 = 4 ms.
        waitMs = static_cast<int>(std::min(std::ceil(left * 1000.0), 2147483647.0)) + 1;
    }
    // Without a wake event a stop is seen only between waits.
    if (!watchWake && waitMs < 0) waitMs = kNoWakeWaitMs;
    // While accepts are paused, the wait ends by the end of the pause so the listener is watched
    // again.
    if (paused > 0.0) {
        const int pausedMs = static_cast<int>(std::ceil(paused * 1000.0));
        waitMs = waitMs < 0 ? pausedMs : std::min(waitMs, pausedMs);
    }
    platform::Socket::Poll(items.data(), items.size(), waitMs);
    if (watchWake) {
        // The event is cleared only if it fired, so a stop signalled during the wait wakes only
        // this one poll.
        if (items.back().got != 0) wake_->Clear();
        items.pop_back();
    }
    double now = Now();
    int served = 0;

    for (std::size_t i = 0; i < connections_.size(); ++i) {
        HttpConnection& c = *connections_[i];
        const unsigned got = items[i + 1].got;
        // An error event with nothing wanted marks the connection dead without trying I/O.
        if ((got & platform::Socket::kException) != 0 && (got & items[i + 1].want) == 0) {
            c.MarkDead();
            continue;
        }
        // A failed Flush has already marked the connection dead.
        if ((got & platform::Socket::kWritable) != 0 && !c.Flush(now)) continue;
        // A connection that is closing reads no more, since its last answer is already queued.
        if ((got & platform::Socket::kReadable) != 0 && !c.Closing() && !c.ReadAvailable(now)) {
            c.MarkDead();
            continue;
        }
        // Requests that have come whole are answered in turn; pipelined ones wait until the
        // answer before them has gone.
        while (!c.Done() && !c.Closing() && !c.HasOutput()) {
            // Because each answer is flushed at once, the loop goes on only while the socket took
            // it whole.
            if (!Serve(c, now)) break;
            ++served;
            // An administrator who has just logged in on it.
            if (!c.Known() && IsKnown(c.Peer())) c.SetKnown();
            // Each answer makes the place the newest of its address, so a connection that keeps
            // being answered is the last of its address to be pushed out.
            c.RenewPlace();
            now = Now();
        }
    }
    // New connections are accepted after the existing ones are served, and they get their first
    // read in the next poll.
    if ((items[0].got & platform::Socket::kReadable) != 0) Accept(now);

    now = Now();
    // At once, however many went (a flood's closed connections).
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [now](const std::unique_ptr<HttpConnection>& c) {
                                          // A connection can be removed here for three reasons: it
                                          // marked itself dead, it sent the answer that closes it,
                                          // or its deadline passed.
                                          return c->Done() || c->Expired(now);
                                      }),
                       connections_.end());
    // Returns 1 if any request was answered in this poll, even an error answer.
    return served > 0 ? 1 : 0;
}

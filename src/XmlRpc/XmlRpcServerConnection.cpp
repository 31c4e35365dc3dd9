/*
 * Runs one accepted connection as a state machine that handleEvent drives. READ_HEADER gathers
 * bytes up to the blank line, and checkHeader then either accepts the request or queues an HTTP
 * refusal. READ_REQUEST gathers exactly Content-length bytes, and WRITE_RESPONSE runs the method
 * and sends the answer. A method that answers later swaps the watched descriptor for its answer's
 * wake-up handle (WAIT_ANSWER) until takeAnswer finds the result, and restoreSocket swaps it back.
 * After a refusal the sending side is shut and the peer's further bytes are drained within bounds,
 * while the pending-connection place is marked busy, answered, known or renewed as the request
 * moves on.
 */
#include "XmlRpc/XmlRpcServerConnection.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcLaterAnswer.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcSocket.h"
#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// A success body is this prefix, the value's XML, then the suffix; generateResponse joins the
// three, so the header's Content-length counts all of them.
constexpr const char* kResponsePrefix =
    "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t";
constexpr const char* kResponseSuffix = "\r\n</param></params></methodResponse>\r\n";
// Fault bodies wrap the faultCode/faultString struct in the same way.
constexpr const char* kFaultPrefix = "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t";
constexpr const char* kFaultSuffix = "\r\n</fault></methodResponse>\r\n";

// Longest Content-length value read (more digits are beyond any allowed body anyway).
constexpr std::size_t kMaxLengthDigits = 9;

// Folds only ASCII A to Z to lower case, so every other byte must match exactly; strings of
// different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Strips spaces and tabs from both ends and a trailing '\r'; for example "  close\r" becomes
// "close".
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Where the blank line that ends the header starts, and its length; npos when none yet.
std::size_t FindHeaderEnd(const std::string& text, std::size_t& blankLength) {
    // Whichever terminator comes first wins, so a header of bare LF lines still ends; for "POST /
    // HTTP/1.1\n\n" the result is 15 with blankLength 2.
    const std::size_t crlf = text.find("\r\n\r\n");
    const std::size_t lf = text.find("\n\n");
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
        blankLength = 4;
        return crlf;
    }
    blankLength = 2;
    return lf;
}

// Text that a fault can carry: characters XML cannot hold become '?'.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Only control bytes other than tab, LF and CR are replaced, so "a\x01b" becomes "a?b";
        // bytes from 0x20 up, non-ASCII among them, pass unchanged.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') c = '?';
    }
    return out;
}

}  // namespace

// The peer's address is read once, at accept time.
XmlRpcServerConnection::XmlRpcServerConnection(int fd, XmlRpcServer* server)
    : XmlRpcSource(fd), server_(server), peer_(XmlRpcSocket::peerAddress(fd)) {}

// known_ later decides whether writeResponse marks the place known after the first full answer.
void XmlRpcServerConnection::holdPlace(PendingConnections::Place place, bool known) {
    place_ = std::move(place);
    known_ = known;
}

XmlRpcServerConnection::~XmlRpcServerConnection() {
    // In WAIT_ANSWER fd_ holds the answer's wake-up handle, so the socket must be put back first
    // or the base close would close the handle instead of the socket.
    restoreSocket();
    // Given back before the socket is closed.
    place_.Release();
    XmlRpcSource::close();
}

// Acts only in WAIT_ANSWER: the saved socket becomes fd_ again, this connection drops its share of
// the answer, and the state moves to WRITE_RESPONSE so that any response is written next.
void XmlRpcServerConnection::restoreSocket() {
    if (state_ != WAIT_ANSWER) return;
    setfd(socket_);
    socket_ = -1;
    later_.reset();
    state_ = WRITE_RESPONSE;
}

void XmlRpcServerConnection::close() {
    // A caller that goes while its answer is awaited leaves the answer to nobody.
    restoreSocket();
    // Its place is free at once (the object goes only once off the stack), before the socket.
    place_.Release();
    XmlRpcSource::close();
    // Clearing server_ before removeConnection means that a second close only repeats the base
    // close and never reaches removeConnection again.
    if (server_ != nullptr) {
        XmlRpcServer* server = server_;
        server_ = nullptr;
        server->removeConnection(this);
    }
}

// The states are tested in order, so one event can cross several: a header that completes with its
// body already buffered moves to READ_REQUEST, then WRITE_RESPONSE, and the method runs in the
// same call. Returning 0 stops the watch.
unsigned XmlRpcServerConnection::handleEvent(unsigned /*eventType*/) {
    if (state_ == DRAIN) return drain() ? unsigned{XmlRpcDispatch::ReadableEvent} : 0u;
    // A successful takeAnswer has already restored WRITE_RESPONSE, so the response is written in
    // this same call.
    if (state_ == WAIT_ANSWER && !takeAnswer()) return XmlRpcDispatch::ReadableEvent;
    if (state_ == READ_HEADER && !readHeader()) return 0;
    if (state_ == READ_REQUEST && !readRequest()) return 0;
    if (state_ == WRITE_RESPONSE && !writeResponse()) return 0;
    // A partial write keeps WRITE_RESPONSE and asks for writability; every other state waits for
    // readability, which in WAIT_ANSWER is on the wake-up handle.
    return state_ == WRITE_RESPONSE ? XmlRpcDispatch::WritableEvent : XmlRpcDispatch::ReadableEvent;
}

// A false Take means the answer is not there yet, and the handle stays watched. A non-empty fault
// string wins over the result, and a result whose XML cannot be produced becomes a fault too.
bool XmlRpcServerConnection::takeAnswer() {
    XmlRpcValue result;
    std::string fault;
    if (!later_->Take(result, fault)) return false;
    restoreSocket();
    if (!fault.empty()) {
        generateFaultResponse(fault, kFaultMethodFailed);
        return true;
    }
    try {
        generateResponse(result.toXml());
    } catch (const std::exception& e) {
        generateFaultResponse(e.what(), kFaultMethodFailed);
    }
    return true;
}

bool XmlRpcServerConnection::drain() {
    std::string dropped;
    bool eof = false;
    // drained_ is below kMaxDrainBytes at each call, because the previous call returned true only
    // then, so the remaining budget never wraps. Since reads come in whole chunks, drained_ may
    // overshoot, and the < test then ends the drain.
    const bool ok = XmlRpcSocket::nbRead(getfd(), dropped, &eof, kMaxDrainBytes - drained_);
    drained_ += dropped.size();
    return ok && !eof && drained_ < kMaxDrainBytes;
}

// Returns false to close the connection; true keeps it, and state_ tells what comes next. header_
// may end up holding body bytes too.
bool XmlRpcServerConnection::readHeader() {
    bool eof = false;
    if (!XmlRpcSocket::nbRead(getfd(), header_, &eof, XmlRpcUtil::kMaxHeaderBytes)) {
        // An error before any header byte closes silently; only a partly read header is logged.
        if (!header_.empty()) {
            XmlRpcUtil::error(
                "XmlRpcServerConnection::readHeader: error while reading header (%s).",
                XmlRpcSocket::getErrorMsg().c_str());
        }
        return false;
    }

    std::size_t blankLength = 0;
    const std::size_t end = FindHeaderEnd(header_, blankLength);
    // A blank line found beyond the limit, possible because reads may overshoot it, counts as no
    // blank line.
    if (end == std::string::npos || end > XmlRpcUtil::kMaxHeaderBytes) {
        // nbRead stopped at the limit, so more reading cannot finish the header; true lets
        // handleEvent write the refusal.
        if (header_.size() >= XmlRpcUtil::kMaxHeaderBytes) {
            XmlRpcUtil::error(
                "XmlRpcServerConnection::readHeader: header longer than %zu bytes, refused.",
                XmlRpcUtil::kMaxHeaderBytes);
            refuse(431, "Request Header Fields Too Large");
            return true;
        }
        if (eof) {
            // A client that closes an idle kept connection ends it quietly.
            if (!header_.empty()) {
                XmlRpcUtil::error("XmlRpcServerConnection::readHeader: EOF while reading header");
            }
            return false;
        }
        // A partial header: keep watching for more bytes.
        return true;
    }

    // Bytes after the blank line already belong to the body and seed request_; "POST
    // ...\r\n\r\n<?xml" leaves "<?xml" there.
    const std::string header = header_.substr(0, end + blankLength);
    request_ = header_.substr(end + blankLength);
    header_.clear();
    // checkHeader returns false only after refuse has set WRITE_RESPONSE, so this returns true and
    // the refusal gets written.
    if (!checkHeader(header)) return state_ == WRITE_RESPONSE;
    state_ = READ_REQUEST;
    return true;
}

// Flags are gathered over all lines first and then judged in a fixed order, so a GET carrying an
// Origin is answered 403, not 405. Only the last Connection value counts.
bool XmlRpcServerConnection::checkHeader(const std::string& header) {
    bool haveLength = false;
    bool badLength = false;
    bool post = false;
    bool transferEncoding = false;
    long long length = 0;
    bool haveConnection = false;
    std::string_view connection;
    bool http10 = false;
    bool origin = false;
    bool foreignHost = false;

    // The blank lines that end the header come out empty, have no colon, and are skipped.
    std::string_view rest(header);
    bool first = true;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            // The request line: method, path, version.
            first = false;
            // The method is compared case-sensitively, so "post" is answered 405.
            post = line.substr(0, line.find(' ')) == "POST";
            const std::size_t space = line.rfind(' ');
            // Only an exact "HTTP/1.0" after the last space selects the 1.0 keep-alive rule; any
            // other version, or none, uses the 1.1 rule.
            http10 = space != std::string_view::npos && line.substr(space + 1) == "HTTP/1.0";
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-length")) {
            // Only plain digits pass: "+5", "-1", "1.0" and an empty value set badLength, while
            // surrounding spaces are already trimmed.
            const bool ok =
                !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
            long long n = 0;
            // At most nine digits are summed, which stays below 10^9 and well within long long.
            if (ok && value.size() > kMaxLengthDigits) {
                n = static_cast<long long>(XmlRpcUtil::kMaxBodyBytes) + 1;  // too large anyway
            } else if (ok) {
                for (const char c : value)
                    n = n * 10 + (c - '0');
            }
            // A second length, even an equal one, leaves where the body ends in doubt.
            if (!ok || haveLength) badLength = true;
            haveLength = true;
            length = n;
        } else if (EqualsNoCase(name, "Connection")) {
            haveConnection = true;
            connection = value;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            transferEncoding = true;
        } else if (EqualsNoCase(name, "Origin")) {
            origin = true;
        } else if (EqualsNoCase(name, "Host")) {
            const std::string port = ":" + std::to_string(server_ ? server_->getPort() : 0);
            bool allowed = false;
            for (const char* local : {"127.0.0.1", "localhost"}) {
                if (EqualsNoCase(value, local) || EqualsNoCase(value, std::string(local) + port)) {
                    allowed = true;
                }
            }
            // With several Host lines, any disallowed one refuses the request.
            if (!allowed) foreignHost = true;
        }
    }

    if (origin) {
        XmlRpcUtil::error("XmlRpcServerConnection::readHeader: request with an Origin, refused.");
        refuse(403, "Forbidden");
        return false;
    }
    if (foreignHost) {
        XmlRpcUtil::error(
            "XmlRpcServerConnection::readHeader: request for a foreign Host, refused.");
        refuse(403, "Forbidden");
        return false;
    }
    if (!post) {
        XmlRpcUtil::error("XmlRpcServerConnection::readHeader: request that is no POST, refused.");
        refuse(405, "Method Not Allowed", "Allow: POST\r\n");
        return false;
    }
    if (transferEncoding && haveLength) {
        XmlRpcUtil::error(
            "XmlRpcServerConnection::readHeader: Transfer-Encoding with a Content-length, "
            "refused.");
        refuse(400, "Bad Request");
        return false;
    }
    if (!haveLength) {
        XmlRpcUtil::error("XmlRpcServerConnection::readHeader: No Content-length specified");
        refuse(411, "Length Required");
        return false;
    }
    // A zero length is refused as well, and a malformed or repeated one is logged as -1.
    if (badLength || length <= 0) {
        XmlRpcUtil::error(
            "XmlRpcServerConnection::readHeader: Invalid Content-length specified (%d).",
            static_cast<int>(badLength ? -1 : length));
        refuse(400, "Bad Request");
        return false;
    }
    if (length > static_cast<long long>(XmlRpcUtil::kMaxBodyBytes)) {
        XmlRpcUtil::error(
            "XmlRpcServerConnection::readHeader: Content-length %lld beyond %zu bytes, refused.",
            length, XmlRpcUtil::kMaxBodyBytes);
        refuse(413, "Content Too Large");
        return false;
    }
    contentLength_ = static_cast<std::size_t>(length);

    // A prefix match, so "keep-alive, Upgrade" keeps the connection, and "Close" or "KEEP-ALIVE"
    // match regardless of case.
    if (http10) {
        keepAlive_ = haveConnection && StartsWithNoCase(connection, "keep-alive");
    } else {
        keepAlive_ = !(haveConnection && StartsWithNoCase(connection, "close"));
    }
    return true;
}

// Reads until contentLength_ bytes are held; reads may overshoot, and body bytes may already have
// come with the header.
bool XmlRpcServerConnection::readRequest() {
    if (request_.size() < contentLength_) {
        bool eof = false;
        if (!XmlRpcSocket::nbRead(getfd(), request_, &eof, contentLength_)) {
            XmlRpcUtil::error("XmlRpcServerConnection::readRequest: read error (%s).",
                              XmlRpcSocket::getErrorMsg().c_str());
            return false;
        }
        // The peer closed before sending the whole body, so the connection ends.
        if (request_.size() < contentLength_) {
            if (eof) {
                XmlRpcUtil::error("XmlRpcServerConnection::readRequest: EOF while reading request");
                return false;
            }
            return true;
        }
    }
    // Bytes beyond the announced length are not part of this request.
    request_.resize(contentLength_);
    state_ = WRITE_RESPONSE;
    // A whole request is answered before its place may go.
    place_.SetBusy(true);
    return true;
}

// An empty response_ means the method has not yet run for this request. A refusal or a taken
// answer has already filled it, so executeRequest is skipped then.
bool XmlRpcServerConnection::writeResponse() {
    if (response_.empty()) {
        executeRequest();
        bytesWritten_ = 0;
        // fd_ is now the wake-up handle, and handleEvent asks for readability on it.
        if (state_ == WAIT_ANSWER) return true;
        if (response_.empty()) {
            XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: empty response.");
            return false;
        }
    }
    if (!XmlRpcSocket::nbWrite(getfd(), response_, &bytesWritten_)) {
        XmlRpcUtil::error("XmlRpcServerConnection::writeResponse: write error (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    // Partly sent: wait for writability and continue from bytesWritten_.
    if (bytesWritten_ < response_.size()) return true;

    // After a refusal the peer is sent an end of file and its further bytes are drained for up to
    // kDrainSeconds.
    if (refused_) {
        XmlRpcSocket::shutdownWrite(getfd());
        state_ = DRAIN;
        if (server_ != nullptr) setDeadline(server_->now() + kDrainSeconds);
        return true;
    }
    // Resets for the next request on the same connection.
    header_.clear();
    request_.clear();
    response_.clear();
    state_ = READ_HEADER;
    if (server_ != nullptr) {
        server_->answered(*this);
        // Only the first full answer marks the place known.
        if (!known_) {
            known_ = true;
            place_.SetKnown();
        }
        // A negative idle timeout sets no new deadline.
        if (server_->getIdleTimeout() >= 0.0) {
            setDeadline(server_->now() + server_->getIdleTimeout());
        }
    }
    // Waiting for its next request: the newest place of its address.
    place_.Renew();
    // False closes the connection once a response without keep-alive has been fully sent.
    return keepAlive_;
}

// A method name that fails the UTF-8 conversion is cleared before the lookup.
void XmlRpcServerConnection::executeRequest() {
    std::size_t offset = 0;
    std::string name;
    if (!XmlRpcUtil::fromUtf8(
            XmlRpcUtil::xmlDecode(XmlRpcUtil::parseTag("<methodName>", request_, offset)), name)) {
        name.clear();
    }
    XmlRpcServerMethod* method = server_ != nullptr ? server_->findMethod(name) : nullptr;
    if (method == nullptr) {
        XmlRpcUtil::log(2, "XmlRpcServerConnection::executeRequest: method not found");
        generateFaultResponse("method not found", kFaultMethodNotFound);
        return;
    }

    XmlRpcValue params;
    // Without <params> the value stays invalid; each readable <param> becomes the next array
    // element from index 0.
    if (XmlRpcUtil::findTag("<params>", request_, offset)) {
        int n = 0;
        while (XmlRpcUtil::nextTagIs("<param>", request_, offset)) {
            XmlRpcValue value;
            if (!value.fromXml(request_, offset)) {
                // A parameter that cannot be read is never handed over as something else.
                XmlRpcUtil::error(
                    "XmlRpcServerConnection::executeRequest: parameter %d of %s cannot be read.",
                    n + 1, Printable(name).c_str());
                generateFaultResponse("invalid method parameters", kFaultInvalidParams);
                return;
            }
            params[n++] = std::move(value);
            // Closing tags are consumed when present but not required.
            XmlRpcUtil::nextTagIs("</param>", request_, offset);
        }
        XmlRpcUtil::nextTagIs("</params>", request_, offset);
    }

    // A method that raises answers a fault with its text; the request is done either way, so it
    // is never run twice.
    try {
        // Even an answer given inside executeLater is taken only on a later event, through
        // takeAnswer.
        if (method->answersLater()) {
            auto answer = std::make_shared<XmlRpcLaterAnswer>();
            // A wake-up that cannot be made turns into a fault through the catch below.
            if (!answer->IsValid()) throw std::runtime_error("cannot wait for the answer");
            method->executeLater(params, answer);
            // Until the answer is there the dispatcher watches its wake-up, not the socket.
            later_ = std::move(answer);
            // The socket is saved before setfd replaces it; restoreSocket reverses both steps.
            socket_ = getfd();
            setfd(later_->Handle());
            state_ = WAIT_ANSWER;
            return;
        }
        XmlRpcValue result;
        method->execute(params, result);
        generateResponse(result.toXml());
    } catch (const std::exception& e) {
        XmlRpcUtil::error("XmlRpcServerConnection::executeRequest: %s: %s", Printable(name).c_str(),
                          e.what());
        generateFaultResponse(e.what(), kFaultMethodFailed);
    } catch (...) {
        XmlRpcUtil::error("XmlRpcServerConnection::executeRequest: %s failed",
                          Printable(name).c_str());
        generateFaultResponse("method failed", kFaultMethodFailed);
    }
}

// generateHeader assigns response_, so the body is appended after a fresh header.
void XmlRpcServerConnection::generateResponse(const std::string& resultXml) {
    std::string body = kResponsePrefix;
    body += resultXml;
    body += kResponseSuffix;
    generateHeader(body.size());
    response_ += body;
}

void XmlRpcServerConnection::generateFaultResponse(const std::string& text, int code) {
    XmlRpcValue fault;
    fault["faultCode"] = code;
    fault["faultString"] = Printable(text);
    std::string body = kFaultPrefix;
    try {
        // If the struct's XML cannot be produced, the same struct is sent again with a fixed text.
        body += fault.toXml();
    } catch (const std::exception&) {
        fault["faultString"] = "method failed";
        body += fault.toXml();
    }
    body += kFaultSuffix;
    generateHeader(body.size());
    response_ += body;
}

// For a 123-byte body the header carries "Content-length: 123\r\n". It is always 200 OK, faults
// included, and "Connection: close" is added only when the connection is not kept alive.
void XmlRpcServerConnection::generateHeader(std::size_t bodyLength) {
    char length[32];
    std::snprintf(length, sizeof length, "%zu\r\n", bodyLength);
    response_ = "HTTP/1.1 200 OK\r\nServer: ";
    response_ += XmlRpcUtil::kBanner;
    response_ += "\r\nContent-Type: text/xml\r\nContent-length: ";
    response_ += length;
    if (!keepAlive_) response_ += "Connection: close\r\n";
    response_ += "\r\n";
}

// refuse(411, "Length Required") sends a 16-byte body, the reason and a newline. Because response_
// is filled and refused_ is set, writeResponse skips the method, and once the refusal is sent it
// goes to DRAIN.
void XmlRpcServerConnection::refuse(int status, const char* reason, const char* extraHeader) {
    char head[256];
    const std::string body = std::string(reason) + "\n";
    std::snprintf(head, sizeof head,
                  "HTTP/1.1 %d %s\r\nServer: %s\r\n%sContent-Type: text/plain\r\n"
                  "Content-length: %zu\r\nConnection: close\r\n\r\n",
                  status, reason, XmlRpcUtil::kBanner, extraHeader, body.size());
    response_ = head;
    response_ += body;
    bytesWritten_ = 0;
    keepAlive_ = false;
    refused_ = true;
    request_.clear();
    state_ = WRITE_RESPONSE;
    // It has had its answer: it gives way before any caller still waiting for one.
    place_.SetAnswered();
}

/*
 * Sends one XML-RPC call over HTTP and waits for the answer with the client's own dispatcher.
 * execute builds the whole request text, makes or reuses a connection in setupConnection, and then
 * runs disp_.work. The dispatcher calls handleEvent, which moves state_ through WRITE_REQUEST,
 * READ_HEADER and READ_RESPONSE to IDLE; the unsent request, the header text and the body are
 * buffered in request_, header_ and response_. Back in execute, only IDLE means the body is
 * complete, and parseResponse then turns it into the result. The connection is kept open between
 * calls, and a kept one that the server has dropped is sent again once through resend.
 */
#include "XmlRpc/XmlRpcClient.h"

#include <cstdio>
#include <exception>
#include <string_view>

#include "XmlRpc/XmlRpcSocket.h"
#include "XmlRpc/XmlRpcUtil.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// The request is kRequestPrefix, the encoded method name, kRequestMethodEnd, the optional params
// block and kRequestSuffix.
constexpr const char* kRequestPrefix = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>";
constexpr const char* kRequestMethodEnd = "</methodName>\r\n";
constexpr const char* kRequestSuffix = "</methodCall>\r\n";
constexpr int kHttpOk = 200;
// Longest Content-length value read (more digits are beyond any allowed body anyway).
constexpr std::size_t kMaxLengthDigits = 9;

// ASCII-only, case-insensitive comparison; strings of different lengths never match. It is used
// for header names and for the start of the Connection value.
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

// Strips blanks and tabs at both ends, and a trailing CR left by a CR LF line.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

XmlRpcClient::XmlRpcClient(const char* host, int port, const char* uri)
    : host_(host != nullptr ? host : ""), uri_(uri != nullptr ? uri : kDefaultUri), port_(port) {
    // Keeping the connection open is what lets mayResend retry a call on a kept socket.
    setKeepOpen(true);
}

XmlRpcClient::~XmlRpcClient() {
    close();
}

void XmlRpcClient::close() {
    // The state is reset first so the next setupConnection connects anew. The client leaves the
    // dispatcher before its socket is closed.
    state_ = NO_CONNECTION;
    disp_.exit();
    disp_.removeSource(this);
    XmlRpcSource::close();
}

bool XmlRpcClient::execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result,
                           double timeout) {
    result.clear();
    isFault_ = false;
    // A call made while another is in progress returns false at once. The guard clears executing_
    // on every return path below.
    if (executing_) return false;
    executing_ = true;
    struct Executing {
        bool& flag;
        ~Executing() { flag = false; }
    } guard{executing_};

    // Reset per call, so each call may resend at most once.
    sendAttempts_ = 0;
    if (!generateRequest(method, params)) return false;
    if (!setupConnection()) return false;

    disp_.work(timeout);

    // IDLE is set only by readResponse once the whole body is in; any other state means failure or
    // time-out.
    if (state_ != IDLE) {
        // The handlers log their own errors; this message is logged only while the dispatcher
        // still holds a source.
        if (disp_.sourceCount() > 0) {
            XmlRpcUtil::error("Error in XmlRpcClient::execute: no answer to %s in time (state %d).",
                              method, static_cast<int>(state_));
        }
        return false;
    }
    if (!parseResponse(result)) return false;
    response_.clear();
    return true;
}

bool XmlRpcClient::setupConnection() {
    // A kept connection that the server has closed (or that holds stray bytes) is not reused.
    if ((state_ != NO_CONNECTION && state_ != IDLE) || eof_ || serverCloses_ ||
        (state_ == IDLE && XmlRpcSocket::isReadable(getfd()))) {
        close();
    }
    eof_ = false;
    serverCloses_ = false;
    // A reused IDLE connection keeps its socket; a new one is made only after a close.
    if (state_ == NO_CONNECTION && !doConnect()) return false;

    state_ = WRITE_REQUEST;
    bytesWritten_ = 0;
    // Removing before adding keeps the client registered once, now watching for writability
    // (connect completion, then sending) and for exceptions.
    disp_.removeSource(this);
    disp_.addSource(this, XmlRpcDispatch::WritableEvent | XmlRpcDispatch::Exception);
    return true;
}

bool XmlRpcClient::doConnect() {
    const int fd = XmlRpcSocket::socket();
    if (fd < 0) {
        XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not create socket (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    setfd(fd);
    if (!XmlRpcSocket::setNonBlocking(fd)) {
        XmlRpcSource::close();
        XmlRpcUtil::error(
            "Error in XmlRpcClient::doConnect: Could not set socket to non-blocking IO mode (%s).",
            XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    // On a non-blocking socket the connect may still be in progress; writeRequest checks its
    // outcome with connectError on the first writable event.
    if (!XmlRpcSocket::connect(fd, host_, port_)) {
        XmlRpcSource::close();
        XmlRpcUtil::error("Error in XmlRpcClient::doConnect: Could not connect to server (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    return true;
}

bool XmlRpcClient::generateRequest(const char* method, const XmlRpcValue& params) {
    std::string name;
    // A null method name, or one toUtf8 rejects, fails the call before anything is sent.
    if (method == nullptr || !XmlRpcUtil::toUtf8(method, name)) {
        XmlRpcUtil::error("Error in XmlRpcClient::generateRequest: invalid method name.");
        return false;
    }
    std::string body = kRequestPrefix;
    body += XmlRpcUtil::xmlEncode(name);
    body += kRequestMethodEnd;
    try {
        // An array sends one <param> per element, and any other valid value is sent as a single
        // param. An invalid value sends no <params>, so a single array argument must be wrapped in
        // an outer array.
        if (params.valid()) {
            body += "<params>";
            if (params.getType() == XmlRpcValue::TypeArray) {
                for (const XmlRpcValue& p : params.asArray()) {
                    body += "<param>";
                    body += p.toXml();
                    body += "</param>";
                }
            } else {
                body += "<param>";
                body += params.toXml();
                body += "</param>";
            }
            body += "</params>";
        }
    } catch (const std::exception& e) {
        XmlRpcUtil::error("Error in XmlRpcClient::generateRequest: %s", e.what());
        return false;
    }
    body += kRequestSuffix;
    // The header is built after the body so that Content-length is the exact body size.
    request_ = generateHeader(body.size());
    request_ += body;
    return true;
}

std::string XmlRpcClient::generateHeader(std::size_t bodyLength) const {
    char tail[64];
    // For example, port 8080 gives ":8080\r\n" after the host name. The buffer is then reused, so
    // a 312-byte body ends the header with "312\r\n\r\n".
    std::snprintf(tail, sizeof tail, ":%d\r\n", port_);
    std::string header = "POST ";
    header += uri_;
    header += " HTTP/1.1\r\nUser-Agent: ";
    header += XmlRpcUtil::kBanner;
    header += "\r\nHost: ";
    header += host_;
    header += tail;
    std::snprintf(tail, sizeof tail, "%zu\r\n\r\n", bodyLength);
    header += "Content-Type: text/xml\r\nContent-length: ";
    header += tail;
    return header;
}

unsigned XmlRpcClient::handleEvent(unsigned eventType) {
    if (eventType == XmlRpcDispatch::Exception) {
        // Before any request byte is written, an exception can only come from the connect, so it
        // is reported as one. Returning 0 ends this exchange.
        if (state_ == WRITE_REQUEST && bytesWritten_ == 0) {
            XmlRpcUtil::error(
                "Error in XmlRpcClient::handleEvent: could not connect to server (%s).",
                XmlRpcSocket::getErrorMsg().c_str());
        } else {
            XmlRpcUtil::error("Error in XmlRpcClient::handleEvent (state %d): %s.",
                              static_cast<int>(state_), XmlRpcSocket::getErrorMsg().c_str());
        }
        return 0;
    }
    // The steps fall through, so an event that finishes the write tries a header read at once. The
    // returned mask asks for writability while writing, and for readability otherwise.
    if (state_ == WRITE_REQUEST && !writeRequest()) return 0;
    if (state_ == READ_HEADER && !readHeader()) return 0;
    if (state_ == READ_RESPONSE && !readResponse()) return 0;
    return state_ == WRITE_REQUEST ? XmlRpcDispatch::WritableEvent | XmlRpcDispatch::Exception
                                   : XmlRpcDispatch::ReadableEvent;
}

bool XmlRpcClient::mayResend() const {
    // A retry is allowed only on a kept connection, on the first attempt, and before any header
    // byte has arrived, so the server cannot have started answering this request.
    return getKeepOpen() && sendAttempts_ == 0 && header_.empty();
}

bool XmlRpcClient::resend() {
    ++sendAttempts_;
    // The old socket is closed and setupConnection connects anew and rearms the write. Its result
    // decides whether handleEvent goes on.
    XmlRpcSource::close();
    state_ = NO_CONNECTION;
    eof_ = false;
    XmlRpcUtil::log(3, "XmlRpcClient: kept connection closed by the server, sending again");
    return setupConnection();
}

bool XmlRpcClient::writeRequest() {
    // bytesWritten_ == 0 marks the first writable event after connecting; connectError reports
    // whether the connect succeeded.
    if (bytesWritten_ == 0 && XmlRpcSocket::connectError(getfd()) != 0) {
        XmlRpcUtil::error("Error in XmlRpcClient::handleEvent: could not connect to server (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    // nbWrite advances bytesWritten_; after a partial write the state stays WRITE_REQUEST for the
    // next event.
    if (!XmlRpcSocket::nbWrite(getfd(), request_, &bytesWritten_)) {
        if (mayResend()) return resend();
        XmlRpcUtil::error("Error in XmlRpcClient::writeRequest: write error (%s).",
                          XmlRpcSocket::getErrorMsg().c_str());
        return false;
    }
    if (bytesWritten_ == request_.size()) {
        // Emptied before reading so mayResend sees an empty header and the body starts clean.
        header_.clear();
        response_.clear();
        state_ = READ_HEADER;
    }
    return true;
}

bool XmlRpcClient::readHeader() {
    // EOF with no header byte on a kept connection is how a server's close of an idle connection
    // shows up, so it takes the resend path.
    const bool ok = XmlRpcSocket::nbRead(getfd(), header_, &eof_, XmlRpcUtil::kMaxHeaderBytes);
    if (!ok || (eof_ && header_.empty())) {
        if (mayResend()) return resend();
        XmlRpcUtil::error(
            "Error in XmlRpcClient::readHeader: error while reading header (%s) on fd %d.",
            XmlRpcSocket::getErrorMsg().c_str(), getfd());
        return false;
    }

    // Whichever comes first, CR LF CR LF or LF LF, ends the header, and blank is its length. For
    // "HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nhello", the body starts at end+4 with "hello".
    const std::size_t crlf = header_.find("\r\n\r\n");
    const std::size_t lf = header_.find("\n\n");
    std::size_t end = std::string::npos;
    std::size_t blank = 0;
    if (crlf != std::string::npos && (lf == std::string::npos || crlf < lf)) {
        end = crlf;
        blank = 4;
    } else if (lf != std::string::npos) {
        end = lf;
        blank = 2;
    }
    // No end found yet: wait for more bytes, unless the header buffer is full or the peer has
    // closed.
    if (end == std::string::npos || end > XmlRpcUtil::kMaxHeaderBytes) {
        if (header_.size() >= XmlRpcUtil::kMaxHeaderBytes) {
            XmlRpcUtil::error("Error in XmlRpcClient::readHeader: header longer than %zu bytes",
                              XmlRpcUtil::kMaxHeaderBytes);
            return false;
        }
        if (eof_) {
            XmlRpcUtil::error("Error in XmlRpcClient::readHeader: EOF while reading header");
            return false;
        }
        return true;
    }

    // Status line, then "Name: value" lines.
    std::string_view rest(header_.data(), end + blank);
    bool first = true;
    bool http10 = false;
    int status = 0;
    bool haveLength = false;
    bool badLength = false;
    long long length = 0;
    bool haveConnection = false;
    std::string connection;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            http10 = line.substr(0, 9) == "HTTP/1.0 ";
            // The status is read at positions 9 to 11, so "HTTP/1.1 200 OK" gives 200. A malformed
            // line leaves 0, which is rejected below as a non-200 status.
            if (line.substr(0, 7) == "HTTP/1." && line.size() >= 12) {
                const std::string_view code = line.substr(9, 3);
                if (code.find_first_not_of("0123456789") == std::string_view::npos) {
                    status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
                }
            }
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-length")) {
            const bool digits =
                !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
            long long n = 0;
            // More than 9 digits counts as one past kMaxBodyBytes, so it is rejected without
            // overflow. A non-numeric value, or a repeated Content-length with a different value,
            // sets badLength.
            if (digits && value.size() > kMaxLengthDigits) {
                n = static_cast<long long>(XmlRpcUtil::kMaxBodyBytes) + 1;
            } else if (digits) {
                for (const char c : value)
                    n = n * 10 + (c - '0');
            }
            if (!digits || (haveLength && n != length)) badLength = true;
            haveLength = true;
            length = n;
        } else if (EqualsNoCase(name, "Connection")) {
            haveConnection = true;
            connection.assign(value);
        }
    }

    if (status != kHttpOk) {
        XmlRpcUtil::error("Error in XmlRpcClient::readHeader: HTTP status %d", status);
        return false;
    }
    if (!haveLength) {
        XmlRpcUtil::error("Error XmlRpcClient::readHeader: No Content-length specified");
        return false;
    }
    if (badLength || length <= 0 || length > static_cast<long long>(XmlRpcUtil::kMaxBodyBytes)) {
        XmlRpcUtil::error(
            "Error in XmlRpcClient::readHeader: Invalid Content-length specified (%d).",
            static_cast<int>(badLength ? -1 : length));
        return false;
    }
    contentLength_ = static_cast<std::size_t>(length);
    const std::string_view how(connection);
    // HTTP/1.0 keeps the connection only with an explicit keep-alive; HTTP/1.1 keeps it unless the
    // value starts with "close". For example, "close, x" is cut to "close" and ends keep-alive.
    const bool keepAlive = http10 ? haveConnection && EqualsNoCase(how.substr(0, 10), "keep-alive")
                                  : !(haveConnection && EqualsNoCase(how.substr(0, 5), "close"));
    serverCloses_ = !keepAlive;

    // Bytes read past the blank line already belong to the body.
    response_ = header_.substr(end + blank);
    header_.clear();
    state_ = READ_RESPONSE;
    return true;
}

bool XmlRpcClient::readResponse() {
    if (response_.size() < contentLength_) {
        // Reads at most up to contentLength_; any surplus is dropped by the resize below.
        if (!XmlRpcSocket::nbRead(getfd(), response_, &eof_, contentLength_)) {
            XmlRpcUtil::error("Error in XmlRpcClient::readResponse: read error (%s).",
                              XmlRpcSocket::getErrorMsg().c_str());
            return false;
        }
        if (response_.size() < contentLength_) {
            if (eof_) {
                XmlRpcUtil::error(
                    "Error in XmlRpcClient::readResponse: EOF while reading response");
                return false;
            }
            return true;
        }
    }
    response_.resize(contentLength_);
    state_ = IDLE;
    // Answer complete: stop watching (the connection stays open for the next call).
    return false;
}

bool XmlRpcClient::parseResponse(XmlRpcValue& result) {
    std::size_t offset = 0;
    // The response must hold <methodResponse>, followed by <params><param> or by <fault>; anything
    // else is rejected.
    if (!XmlRpcUtil::findTag("<methodResponse>", response_, offset)) {
        XmlRpcUtil::error(
            "Error in XmlRpcClient::parseResponse: Invalid response - no methodResponse. "
            "Response:\n%s",
            response_.c_str());
        return false;
    }
    bool fault = false;
    if (XmlRpcUtil::nextTagIs("<params>", response_, offset) &&
        XmlRpcUtil::nextTagIs("<param>", response_, offset)) {
        fault = false;
    } else if (XmlRpcUtil::nextTagIs("<fault>", response_, offset)) {
        fault = true;
    } else {
        XmlRpcUtil::error(
            "Error in XmlRpcClient::parseResponse: Invalid response - no param or fault tag. "
            "Response:\n%s",
            response_.c_str());
        response_.clear();
        return false;
    }
    if (!result.fromXml(response_, offset)) {
        XmlRpcUtil::error(
            "Error in XmlRpcClient::parseResponse: Invalid response value. Response:\n%s",
            response_.c_str());
        response_.clear();
        return false;
    }
    response_.clear();
    // A fault still returns true when its value parses; callers must check isFault_ to tell it
    // from a normal result.
    isFault_ = fault && result.valid();
    return result.valid();
}

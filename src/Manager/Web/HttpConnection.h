#pragma once
// One browser connection of the web server: it gathers the bytes of a request, parses it within
// fixed bounds, and sends the answers back without blocking.
//
// Request read (HTTP/1.0 and 1.1):
//   METHOD SP /target SP HTTP/1.x CRLF       METHOD: GET, HEAD or POST; origin-form target only
//   Name: value CRLF ...                     at most kMaxHeaders lines
//   CRLF                                     request line and headers at most kMaxHeaderBytes
//   body                                     Content-Length bytes, at most kMaxBodyBytes
// Transfer-Encoding is refused (501), as is a Content-Length that is not one decimal number.
// A request that breaks a rule gets its error status and the connection closes after it.
//
// Times (HttpLimits, as servers hardened against slow clients keep them): a request's first
// byte must come within idleSeconds of the connection's opening or of the answer before it; from
// that byte the whole request within requestSeconds, one second more for every
// minBytesPerSecond bytes received, at most maxRequestSeconds; an answer must move within
// writeSeconds. A connection past its time is closed without an answer.

#include <cstddef>
#include <string>

#include "Manager/Web/HttpRequest.h"
#include "Platform/Socket.h"
#include "Util/PendingConnections.h"

struct HttpLimits {
    static constexpr double kIdleSeconds = 5.0;
    static constexpr double kRequestSeconds = 10.0;
    static constexpr double kMaxRequestSeconds = 40.0;
    static constexpr double kMinBytesPerSecond = 500.0;
    static constexpr double kWriteSeconds = 30.0;

    double idleSeconds = kIdleSeconds;
    double requestSeconds = kRequestSeconds;
    double maxRequestSeconds = kMaxRequestSeconds;
    double minBytesPerSecond = kMinBytesPerSecond;
    double writeSeconds = kWriteSeconds;
};

class HttpConnection {
public:
    static constexpr std::size_t kMaxHeaderBytes = 8 * 1024;
    static constexpr std::size_t kMaxHeaders = 64;
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
    static constexpr std::size_t kMaxVars = 128;
    static constexpr std::size_t kReadChunk = 4096;

    enum class Parse {
        kNeedMore,  // no complete request yet
        kRequest,   // `request` holds one; its bytes have been taken
        kBad,       // `status` tells the error to answer, then close
    };

    HttpConnection(platform::Socket::Handle socket, double now,
                   const HttpLimits& limits = HttpLimits());
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    platform::Socket::Handle Socket() const { return socket_; }

    // Reads what the socket holds (at most what one request may need); false when the peer has
    // closed or the read failed.
    bool ReadAvailable(double now);
    // Takes the next request from what has been read.
    Parse Next(HttpRequest& request, int& status);

    // Queues an answer; with `close` the connection ends once it has been sent.
    void Queue(const std::string& bytes, bool close);
    // Sends what it can; false when the send failed.
    bool Flush(double now);
    bool HasOutput() const { return sent_ < out_.size(); }
    bool Closing() const { return closing_; }
    // True once the answer that ends the connection has gone, or the connection is dead.
    bool Done() const { return dead_ || (closing_ && !HasOutput()); }
    // Past its time (see HttpLimits).
    bool Expired(double now) const { return now > deadline_; }
    double Deadline() const { return deadline_; }
    void MarkDead() { dead_ = true; }
    // No request has come whole on it yet.
    bool Waiting() const { return requests_ == 0; }
    // The connection's place among the server's, and whether its address was in good standing
    // then; given back before the socket is closed.
    void HoldPlace(PendingConnections::Place place, bool known) {
        place_ = std::move(place);
        known_ = known;
    }
    // A request was answered: the place is the newest of its address again.
    void RenewPlace() { place_.Renew(); }
    // Its address is in good standing: the place goes last.
    bool Known() const { return known_; }
    void SetKnown() {
        known_ = true;
        place_.SetKnown();
    }
    const std::string& Peer() const { return peer_; }

private:
    Parse Bad(int& status, int code);
    // The deadline of the request in progress, by its first byte and the bytes come since.
    double RequestDeadline() const;

    platform::Socket::Handle socket_;
    std::string peer_;
    std::string in_;
    std::string out_;
    std::size_t sent_ = 0;
    bool closing_ = false;
    bool dead_ = false;
    unsigned requests_ = 0;
    HttpLimits limits_;
    double requestStart_ = -1.0;    // first byte of the request in progress; < 0: none
    std::size_t requestBytes_ = 0;  // of the request in progress, come so far
    std::size_t wholeBytes_ = 0;    // bytes that make it whole, once its head has been read
    double deadline_;
    bool known_ = false;
    PendingConnections::Place place_;
};

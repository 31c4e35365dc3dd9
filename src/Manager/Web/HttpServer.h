#pragma once
// The web console's small HTTP/1.1 server, served by one thread that calls Poll: pages are
// handlers registered by URL that write the answer's body, files are registered by URL or found
// in one directory, and everything read from a browser is bounded (see HttpConnection).
//
// Answers carry Content-Length and keep the connection open unless the browser asked otherwise;
// handler answers are not cached. A request must come within its times (HttpLimits: its first
// byte within a few seconds of the connection's opening or of the answer before, then whole
// within a time that grows with its bytes up to a bound); a connection past them is closed.
//
// Every connection holds one of the server's places (PendingConnections; kMaxConnections, many,
// as a poll loop holds them cheaply). A connection of an address in good standing (the owner's
// Known, asked at its accept and after each answer) goes last: it never gives way to a stranger's.
// When all places are held, a newcomer takes the place of a stranger's connection, whether it
// waits (for its first request, or between requests on a kept-alive connection) or is in the
// middle of a request or an answer: the oldest of the address past its share (kWaitingShare), or
// else of the address holding the most, the age of a place counted from the connection's opening
// or its last answer, so that the request in progress longest gives way first and a browser that
// has just connected stays (at most kAcceptsPerPoll are accepted a poll, so its request is read
// before newcomers reach it). Only a known newcomer takes a known peer's place (its own address's
// past the share, or else the known address holding the most); a stranger that finds only known
// places is closed at once. Where a known peer's connection is closed so, its line is written at
// once (a cause of its own in the log limiter).
// A handler's content type follows its URL (".xml" text/xml, ".html"
// text/html, else text/plain, ISO-8859-1) unless it sets "Content-Type" itself.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Manager/Web/HttpConnection.h"
#include "Manager/Web/HttpRequest.h"
#include "Platform/Socket.h"
#include "Platform/WakeEvent.h"
#include "Util/PendingConnections.h"

class HttpServer {
public:
    using Handler = std::function<void(HttpServer& server, std::string& out)>;

    // Within a process's usual 1,024 descriptors beside the manager's XML-RPC server.
    static constexpr std::size_t kMaxConnections = 512;
    // Waiting connections of one address past which a newcomer of it takes its own oldest place.
    static constexpr std::size_t kWaitingShare = 8;
    // Newcomers of a burst wait here for the next poll instead of having their connects dropped
    // (and tried again a second later).
    static constexpr int kBacklog = 1024;
    // Connections accepted a poll (fewer if half the places are fewer): the connections held are
    // served between the batches of a flood of newcomers.
    static constexpr std::size_t kAcceptsPerPoll = 32;
    // A failed accept (out of descriptors, say) pauses accepting this long.
    static constexpr double kAcceptPauseSeconds = 0.1;
    // The longest wait of Poll without a wake event (the owner's stop is seen between waits).
    static constexpr int kNoWakeWaitMs = 200;
    static constexpr std::size_t kMaxFileBytes = 4 * 1024 * 1024;
    // Longest directory path below the file directory that is looked up.
    static constexpr int kMaxFileDepth = 4;

    // Seconds of a steady clock.
    using Clock = std::function<double()>;
    // Whether an address is in good standing (its connections go last).
    using Known = std::function<bool(const std::string& address)>;

    // What a test shortens or moves.
    struct Settings {
        std::size_t places = kMaxConnections;
        std::size_t share = kWaitingShare;
        Clock clock;  // empty: the process's steady clock
    };

    HttpServer();
    explicit HttpServer(Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on the port (0: any free port) of the address ("": every interface). False when
    // it cannot.
    bool Init(std::uint16_t port, const std::string& address = "");
    // The times of the connections accepted from now on.
    void SetLimits(const HttpLimits& limits) { limits_ = limits; }
    // Tells the addresses in good standing, for the connections accepted from now on; called on
    // the polling thread.
    void SetKnown(Known known) { known_ = std::move(known); }
    std::uint16_t Port() const { return port_; }
    // The title of the server's own error pages.
    void Title(const std::string& title) { title_ = title; }
    // Where files that are not registered are looked for.
    void Directory(const std::string& directory);
    void Handle(const std::string& url, Handler handler);
    void File(const std::string& url, const std::string& path);
    // Serves the requests that are pending; when there is nothing to do it waits up to waitMs
    // (negative: no limit but the connections' own time-outs) for a browser or the wake event.
    // 1 when it served a request, else 0.
    int Poll(int waitMs = 0);
    // A wake event that ends Poll's wait (signalled from any thread, cleared here); it must
    // outlive the server's use of it.
    void SetWake(platform::WakeEvent* wake) { wake_ = wake; }
    // Closes the listening socket and every connection.
    void Shutdown();

    // For the handler that runs: the request's form variable or header (null when absent), and
    // a header for its answer ("Content-Type" replaces the default; a value cannot hold a line
    // end).
    const char* GetVar(const std::string& name) const;
    // A variable of the posted form only (see HttpRequest::FormVar).
    const char* GetFormVar(const std::string& name) const;
    const char* GetHeader(const std::string& name) const;
    void SetHeader(const std::string& name, const std::string& value);
    const HttpRequest& Request() const { return request_; }

    // Connections open now (polling thread), and their places (any thread).
    std::size_t ConnectionCount() const { return connections_.size(); }
    const PendingConnections& Places() const { return places_; }

    static const char* ReasonOf(int status);
    static const char* ContentTypeOf(const std::string& path, bool page);

private:
    double Now() const;
    bool IsKnown(const std::string& address) const { return known_ && known_(address); }
    void Accept(double now);
    // Answers the next complete request; false when none has come whole.
    bool Serve(HttpConnection& connection, double now);
    std::string Answer(int status, const std::string& contentType, const std::string& body,
                       bool keepAlive, bool page) const;
    std::string ErrorAnswer(int status) const;
    bool FindFile(const std::string& url, std::string& path) const;

    platform::Socket::Handle listener_ = platform::Socket::kInvalid;
    platform::WakeEvent* wake_ = nullptr;
    std::uint16_t port_ = 0;
    std::string title_;
    std::string directory_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, std::string> files_;
    HttpLimits limits_;
    Known known_;
    Clock clock_;
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
    // Fewer than the places: a connection accepted in one poll is read in the next before it is
    // the oldest; at most kAcceptsPerPoll.
    std::size_t acceptsPerPoll_;
    double acceptPausedUntil_ = -1.0;
    // Before the connections, which hold its places.
    // No grace: a browser's request is read in the poll after its accept (acceptsPerPoll_).
    PendingConnections places_;
    std::vector<std::unique_ptr<HttpConnection>> connections_;
    HttpRequest request_;
    std::vector<std::pair<std::string, std::string>> answerHeaders_;
};

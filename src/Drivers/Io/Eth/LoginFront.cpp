/*
 * Holds each accepted TCP connection in the server's poll loop until its protocol accepts a login
 * or the connection is closed. Add admits a socket into a place of the front's table, Watch and
 * Serve read whatever the poll loop reports, Read hands the bytes to the Protocol and acts on the
 * Step it returns, and Expire closes connections that have missed a time. Close ends every
 * connection that is not handed over and tells the protocol through Gone. Connections are only
 * marked closed where they end. RemoveClosed destroys them later, once no Connection pointer from
 * the last Watch is in use.
 */
#include "Drivers/Io/Eth/LoginFront.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "Util/LogLimiter.h"

using platform::Socket;

// These start at the table's defaults and are shared by every front that follows the console. Only
// FollowConsole, called at each Add, reads them into a front's table.
std::atomic<std::size_t> LoginFront::consolePerAddress_{PendingConnections::kDefaultPerAddress};
std::atomic<std::size_t> LoginFront::consoleTotal_{PendingConnections::kDefaultTotal};

namespace {

// Gives seconds as a double since the steady clock's epoch. It is only used for differences and
// deadlines, never as a time of day.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Rounds to the nearest millisecond for log lines; for example, 5.0 s gives 5000.
long Ms(double seconds) {
    return std::lround(seconds * 1000.0);
}

}  // namespace

// ---------------------------------------------------------------- a connection

LoginFront::Connection::Connection(LoginFront& front, Handle socket, std::string address,
                                   bool known, double now)
    : front_(front),
      socket_(socket),
      address_(std::move(address)),
      known_(known),
      opened_(now),
      mark_(now),
      last_(now) {}

// Takes whole milliseconds of the front's clock, reduced modulo 2^32, so the value wraps about
// every 49.7 days. For example, Now() = 5000.0017 gives 5000001.
std::uint32_t LoginFront::Connection::Tick() const {
    const double ms = std::fmod(std::floor(Now() * 1000.0), 4294967296.0);
    return static_cast<std::uint32_t>(ms);
}

// A count larger than what is held drops everything. fresh_ is clamped so Fresh() never exceeds
// Bytes().size(); for example, 10 bytes with 4 fresh after Take(8) leaves 2 bytes, both fresh.
void LoginFront::Connection::Take(std::size_t n) {
    n = std::min(n, in_.size());
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(n));
    fresh_ = std::min(fresh_, in_.size());
}

std::vector<std::uint8_t> LoginFront::Connection::TakeAll() {
    std::vector<std::uint8_t> out;
    out.swap(in_);
    fresh_ = 0;
    return out;
}

// Any send that returns zero or less, including one that would block, stops the loop. The answer
// then counts as failed. Read sees failed_ after the protocol returns and closes the connection,
// and later Replies return false at once.
bool LoginFront::Connection::Reply(const std::uint8_t* data, std::size_t n) {
    if (failed_ || socket_ == Socket::kInvalid) return false;
    std::size_t sent = 0;
    while (sent < n) {
        const long r = Socket::Send(socket_, data + sent, n - sent);
        if (r <= 0) break;
        sent += static_cast<std::size_t>(r);
    }
    if (sent == n) return true;
    failed_ = true;
    return false;
}

// Only marks the connection closed; it stays in connections_ until the next RemoveClosed (at the
// end of Serve, Expire, Add or Shed).
void LoginFront::Connection::Drop() {
    front_.Close(*this, false);
}

// ---------------------------------------------------------------- the front

LoginFront::LoginFront(Protocol& protocol, Settings settings)
    : protocol_(protocol),
      followsConsole_(settings.perAddress == kConsolePlaces || settings.total == kConsolePlaces),
      clock_(std::move(settings.clock)),
      limits_(settings.limits),
      places_(
          settings.perAddress == kConsolePlaces ? consolePerAddress_.load() : settings.perAddress,
          settings.total == kConsolePlaces ? consoleTotal_.load() : settings.total) {}

// Closing every connection here also calls Protocol::Gone for each one still open, so the protocol
// must outlive the front.
LoginFront::~LoginFront() {
    CloseAll();
}

void LoginFront::SetConsolePlaces(std::size_t perAddress, std::size_t total) {
    consolePerAddress_.store(perAddress);
    consoleTotal_.store(total);
}

// When either limit was given as kConsolePlaces, both limits of the table are replaced by the
// console's. SetLimits is only called when one of them differs, and places already held stay.
void LoginFront::FollowConsole() {
    if (!followsConsole_) return;
    const std::size_t perAddress = consolePerAddress_.load();
    const std::size_t total = consoleTotal_.load();
    if (perAddress != places_.PerAddress() || total != places_.Total())
        places_.SetLimits(perAddress, total);
}

// Locked because any thread may set limits. Read and Expire work on a copy taken through
// GetLimits, so a change applies from their next call.
void LoginFront::SetLimits(const Limits& limits) {
    std::lock_guard<std::mutex> guard(limitsLock_);
    limits_ = limits;
}

LoginFront::Limits LoginFront::GetLimits() const {
    std::lock_guard<std::mutex> guard(limitsLock_);
    return limits_;
}

// A clock given in Settings replaces the steady clock for every time the front keeps, including
// the Connection's Now and Tick.
double LoginFront::Now() const {
    return clock_ ? clock_() : SteadySeconds();
}

void LoginFront::Add(Handle socket, const std::string& address) {
    // Without this, a Serve after Add could pair the results of an earlier Watch with connections
    // that have since been closed and removed. With watched_ empty, Serve reads nothing.
    watched_.clear();  // the items of the last Watch no longer match
    FollowConsole();
    const bool known = protocol_.Known(address);
    auto connection =
        std::unique_ptr<Connection>(new Connection(*this, socket, address, known, Now()));
    Connection* raw = connection.get();
    PendingConnections::Eviction eviction;
    // The callback closes this connection without a line if the table later gives its place to a
    // newcomer. An eviction here has closed some other connection, which RemoveClosed then drops.
    raw->place_ = places_.Admit(
        address, [this, raw] { Close(*raw, false); }, &eviction, known);
    places_.LogEviction(protocol_.FrontName(), address, eviction);
    if (eviction.any) {
        ++closedForNewcomers_;
        RemoveClosed();
    }
    // A refused newcomer was never added, so Gone is not called for it. Its Connection is
    // destroyed by the unique_ptr on return, after its socket is closed.
    if (!raw->place_.Held()) {
        ++closedForNewcomers_;
        LimitedPeerLogLine(std::string(protocol_.FrontName()) + " pending full", address,
                           LogLevel::Notice,
                           "%s: conexão de %s recusada (limite: total, %zu conexões sem login, "
                           "todas de endereços conhecidos)",
                           protocol_.FrontName(), address.c_str(), places_.Total());
        Socket::Close(raw->socket_);
        return;
    }
    connections_.push_back(std::move(connection));
    // Published for Count() on other threads.
    count_.store(connections_.size());
}

bool LoginFront::Shed() {
    watched_.clear();
    PendingConnections::Eviction eviction;
    if (!places_.Shed(&eviction)) return false;
    // The address of the evicted connection is not known here, so the line names it as "?".
    places_.LogEviction(protocol_.FrontName(), "?", eviction);
    ++closedForNewcomers_;
    RemoveClosed();
    return true;
}

// Items are appended after whatever the caller already put in, such as its listener. watched_[i]
// matches the i-th item appended, which is what Serve relies on.
void LoginFront::Watch(std::vector<Socket::PollItem>& items) const {
    watched_.clear();
    for (const auto& c : connections_) {
        if (c->closed_) continue;
        items.push_back({c->socket_, Socket::kReadable, 0});
        watched_.push_back(c.get());
    }
}

void LoginFront::Serve(const Socket::PollItem* first, std::size_t count) {
    // Guards against a count that differs from the last Watch.
    const std::size_t n = std::min(count, watched_.size());
    for (std::size_t i = 0; i < n; ++i) {
        Connection* c = watched_[i];
        if (first[i].got != 0 && !c->closed_) Read(*c);
    }
    watched_.clear();
    // Removal happens only after the loop, because watched_ holds raw pointers into connections_
    // and erasing them mid-loop would destroy connections still to be served.
    RemoveClosed();
}

void LoginFront::Read(Connection& c) {
    std::uint8_t buffer[kReadChunk];
    const long r = Socket::Recv(c.socket_, buffer, sizeof buffer);
    // Nothing was there after all; the connection keeps its times and waits for the next poll.
    if (r == Socket::kWouldBlock) return;
    if (r <= 0) {
        // The peer closed (or reset) the connection: its own business, not logged.
        Close(c, false);
        return;
    }
    const double now = Now();
    c.in_.insert(c.in_.end(), buffer, buffer + r);
    // Only this read's bytes are fresh. quiet_ is the gap since the previous read, and first_ is
    // set only on the first byte after mark_, which starts the whole-frame time.
    c.fresh_ = static_cast<std::size_t>(r);
    c.quiet_ = now - c.last_;
    c.last_ = now;
    if (c.first_ < 0) c.first_ = now;
    const std::size_t maxBytes = GetLimits().maxBytes;
    for (;;) {
        // Checked before each call to the protocol, including after an answered frame. With the
        // default 8256 bytes, a buffer reaching 8257 bytes closes the connection.
        if (c.in_.size() > maxBytes) {
            LimitedPeerLogLine(
                c.known_ ? KnownPeerCause(std::string(protocol_.FrontName()) + " login too long")
                         : std::string(protocol_.FrontName()) + " login too long",
                c.address_, LogLevel::Notice,
                "%s: conexão de %s fechada: login de mais de %zu octetos", protocol_.FrontName(),
                c.address_.c_str(), maxBytes);
            Close(c, false);
            return;
        }
        const Step step = protocol_.Read(c);
        // A Reply that did not go whole during protocol_.Read ends the connection whatever Step
        // was returned.
        if (c.failed_) {
            Close(c, false);
            return;
        }
        switch (step) {
            case Step::kMore:
                return;
            case Step::kAnswered:
                // The answer restarts the begin time. Bytes already left over count as the start
                // of the next frame, so its whole time runs from now.
                c.mark_ = now;
                c.first_ = c.in_.empty() ? -1 : now;
                if (c.in_.empty()) return;
                // What is left came with this read.
                c.fresh_ = c.in_.size();
                continue;
            case Step::kAccept: {
                // Marked closed and its place given back before the hand-over. Emptying socket_
                // keeps Close and CloseAll from closing a socket the protocol now owns, and Gone
                // is not called for an accepted connection.
                c.closed_ = true;
                c.place_.Release();
                const Handle socket = std::exchange(c.socket_, Socket::kInvalid);
                // The protocol gets the socket blocking again.
                Socket::SetNonBlocking(socket, false);
                protocol_.Accept(socket, c);
                return;
            }
            case Step::kClose:
                Close(c, true);
                return;
        }
    }
}

void LoginFront::Close(Connection& c, bool drain) {
    // Every path may reach a connection twice (an eviction, then Expire or CloseAll); the closed_
    // flag makes later calls do nothing.
    if (c.closed_) return;
    c.closed_ = true;
    c.place_.Release();
    if (c.socket_ != Socket::kInvalid) {
        if (drain && !c.failed_) {
            std::uint8_t buffer[kReadChunk];
            // At most kMaxDrainBytes (64 KiB) are read and dropped; any Recv of zero or less,
            // including one that would block, ends the drain. Only then is the sending side shut,
            // before the close.
            for (std::size_t dropped = 0; dropped < kMaxDrainBytes;) {
                const long r = Socket::Recv(c.socket_, buffer, sizeof buffer);
                if (r <= 0) break;
                dropped += static_cast<std::size_t>(r);
            }
            Socket::ShutdownSend(c.socket_);
        }
        Socket::Close(c.socket_);
    }
    // Called for every connection that ends without a hand-over: refused admissions never reach
    // here, and accepted ones leave Read before Close.
    protocol_.Gone(c);
}

void LoginFront::RemoveClosed() {
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const auto& c) { return c->closed_; }),
                       connections_.end());
    // Destroys the closed connections and publishes the new count for other threads.
    count_.store(connections_.size());
}

double LoginFront::Deadline(const Connection& c, const Limits& limits, Why* why) const {
    // Before a frame's first byte the limit runs from mark_, and after it from first_. A set
    // loginSeconds wins when earlier. For example, with begin 5, whole 10 and login 12: accept at
    // 0, an answer at 4, and the next byte at 6 give whole at 16 but login at 12, so the
    // connection closes at 12 as kLogin.
    double at = c.first_ < 0 ? c.mark_ + limits.beginSeconds : c.first_ + limits.wholeSeconds;
    Why kind = c.first_ < 0 ? Why::kBegin : Why::kWhole;
    if (limits.loginSeconds > 0 && c.opened_ + limits.loginSeconds < at) {
        at = c.opened_ + limits.loginSeconds;
        kind = Why::kLogin;
    }
    if (why != nullptr) *why = kind;
    return at;
}

void LoginFront::CloseLine(const Connection& c, Why why, const Limits& limits) {
    const std::string cause = std::string(protocol_.FrontName()) + " no login";
    const std::string& subject = c.address_;
    const char* name = protocol_.FrontName();
    // Lines of known addresses go under KnownPeerCause's form of the cause, apart from strangers'.
    const std::string withStanding = c.known_ ? KnownPeerCause(cause) : cause;
    switch (why) {
        case Why::kBegin:
            LimitedPeerLogLine(withStanding, subject, LogLevel::Notice,
                               "%s: conexão de %s sem login em %ld ms, encerrada", name,
                               c.address_.c_str(), Ms(limits.beginSeconds));
            return;
        case Why::kLogin:
            LimitedPeerLogLine(withStanding, subject, LogLevel::Notice,
                               "%s: conexão de %s sem login em %ld ms, encerrada", name,
                               c.address_.c_str(), Ms(limits.loginSeconds));
            return;
        case Why::kWhole:
            LimitedPeerLogLine(withStanding, subject, LogLevel::Notice,
                               "%s: conexão de %s com o login incompleto em %ld ms, encerrada",
                               name, c.address_.c_str(), Ms(limits.wholeSeconds));
            return;
    }
}

// Closing may free connections, so the pairing of the last Watch is cleared first.
int LoginFront::Expire() {
    watched_.clear();
    const Limits limits = GetLimits();
    const double now = Now();
    double next = std::numeric_limits<double>::infinity();
    bool closed = false;
    for (const auto& c : connections_) {
        if (c->closed_) continue;
        Why why = Why::kBegin;
        const double at = Deadline(*c, limits, &why);
        if (at <= now) {
            CloseLine(*c, why, limits);
            Close(*c, false);
            closed = true;
        } else {
            next = std::min(next, at);
        }
    }
    if (closed) RemoveClosed();
    // With no open connection there is no time to wait for, so it returns -1.
    if (std::isinf(next)) return -1;
    // Rounded up: woken before its time, a connection would only be looked at again.
    const double ms = std::ceil((next - now) * 1000.0);
    // Capped at INT_MAX so a very long time still fits the poll's int timeout.
    return ms > static_cast<double>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(ms);
}

void LoginFront::Poll(int waitMs) {
    const int next = Expire();
    std::vector<Socket::PollItem> items;
    Watch(items);
    // Waits no longer than the nearest deadline. For example, waitMs -1 (no limit) and next 300
    // give a wait of 300 ms. With no connections, nothing is polled and the call returns at once.
    if (next >= 0 && (waitMs < 0 || next < waitMs)) waitMs = next;
    if (!items.empty()) {
        if (Socket::Poll(items.data(), items.size(), waitMs) > 0) Serve(items.data(), items.size());
    }
    // Closes connections whose time came during the wait.
    Expire();
}

void LoginFront::CloseAll() {
    watched_.clear();
    for (const auto& c : connections_)
        Close(*c, false);
    connections_.clear();
    count_.store(0);
}

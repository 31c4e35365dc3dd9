#pragma once
// The login front of a TCP server: an accepted connection is a descriptor in the server's one
// poll loop (its listening thread) and a place in the front's table until its login has been read
// and accepted; only then does the server make its client (an object id, its threads), handing
// it the socket and the bytes read so far. What the front costs a connection that never logs in
// is an accept, a buffer of what it sent, and a close: no thread, no id, no teardown to wait for.
//
//     accept --> Add: a place (PendingConnections) --> bytes --> Protocol::Read
//                                                        |- kMore      wait for more (times below)
//                                                        |- kAnswered  a frame was answered there
//                                                        |             (a refusal): the next one
//                                                        |- kAccept    Protocol::Accept(socket,
//                                                        |             the bytes left): the client
//                                                        '- kClose     closed after its answers
//
// Times (Limits), each counted on the front's clock: the first byte of a login frame within
// beginSeconds of the accept or of the answer before it; from that byte, the frame whole within
// wholeSeconds; and, when set, an accepted login within loginSeconds of the accept, however many
// frames were answered meanwhile. A connection past a time is closed with a counted line; more
// than maxBytes of one frame close it too. The peer's own close is not logged.
//
// Places: the front's own table (PendingConnections). A newcomer of an address in good standing
// (Protocol::Known) never gives way to a stranger's, and takes a stranger's place when the table
// is full; a stranger that finds every place held by known addresses is closed at once. The
// limits follow the application loader's setting (SetConsolePlaces) unless the front was made
// with its own.
//
// Answers go out at once (the socket is non-blocking and has sent nothing else, so a few hundred
// bytes always fit); a connection whose answer does not go whole is closed. A connection closed
// after its answers has what it sent meanwhile read and dropped first, then its sending side
// shut, so that its last answer arrives before the end of the stream.
//
// Threads: every call on the loop's thread, but SetLimits, SetConsolePlaces and the counts (any
// thread). The Protocol is called on the loop's thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Socket.h"
#include "Util/PendingConnections.h"

class LoginFront {
public:
    using Handle = platform::Socket::Handle;
    using Clock = std::function<double()>;

    struct Limits {
        static constexpr double kBeginSeconds = 5.0;
        static constexpr double kWholeSeconds = 10.0;
        static constexpr std::size_t kMaxBytes = 8 * 1024 + 64;

        double beginSeconds = kBeginSeconds;
        double wholeSeconds = kWholeSeconds;
        double loginSeconds = 0.0;  // 0: no limit
        std::size_t maxBytes = kMaxBytes;
    };

    // Places that follow the application loader's setting.
    static constexpr std::size_t kConsolePlaces = static_cast<std::size_t>(-1);
    // Read at most this much of one connection a turn, so that one peer does not hold the loop.
    static constexpr std::size_t kReadChunk = 4096;
    // What is read and dropped of a connection closed after its answer.
    static constexpr std::size_t kMaxDrainBytes = 64 * 1024;

    // One connection, as its protocol sees it.
    class Connection {
    public:
        // The protocol's own state of the connection (made by the protocol at its first Read).
        struct State {
            virtual ~State() = default;
        };

        const std::string& Address() const { return address_; }
        bool Known() const { return known_; }
        Handle Socket() const { return socket_; }
        // The bytes received and not taken yet, the oldest first; the last Fresh() of them came
        // with the read that called the protocol, Quiet() seconds after the read before it.
        const std::vector<std::uint8_t>& Bytes() const { return in_; }
        std::size_t Fresh() const { return fresh_; }
        double Quiet() const { return quiet_; }
        // The front's clock now, in seconds and in milliseconds.
        double Now() const { return front_.Now(); }
        std::uint32_t Tick() const;
        // Drops the first n bytes (a frame read, or bytes outside any frame).
        void Take(std::size_t n);
        // The bytes left, for the client that takes the connection over.
        std::vector<std::uint8_t> TakeAll();
        // Sends an answer at once; false when it did not go whole (the connection is then closed
        // once the protocol returns).
        bool Reply(const std::uint8_t* data, std::size_t n);
        bool Reply(const std::vector<std::uint8_t>& bytes) {
            return Reply(bytes.data(), bytes.size());
        }
        // Closes this connection at once, without a line (the protocol of another connection
        // gives away what this one held, and says so).
        void Drop();
        std::unique_ptr<State> state;

    private:
        friend class LoginFront;
        Connection(LoginFront& front, Handle socket, std::string address, bool known, double now);

        LoginFront& front_;
        Handle socket_;
        std::string address_;
        bool known_;
        PendingConnections::Place place_;
        std::vector<std::uint8_t> in_;
        std::size_t fresh_ = 0;
        double quiet_ = 0.0;
        double opened_;      // the accept
        double mark_;        // the accept, or the last answered frame
        double first_ = -1;  // the first byte after mark_; -1: none yet
        double last_;        // the last bytes read
        bool failed_ = false;
        bool closed_ = false;  // taken for a newcomer, or over
    };

    enum class Step {
        kMore,      // no whole frame yet
        kAnswered,  // a frame was taken (answered or dropped); the rest is read again
        kAccept,    // the login is accepted: Accept takes the connection
        kClose,     // close after the answers sent
    };

    class Protocol {
    public:
        virtual ~Protocol() = default;
        // The server's name in the front's lines ("CstaServer", "ProgTcpServer").
        virtual const char* FrontName() const = 0;
        // Whether the address is in good standing now: asked once at each accept, before the
        // connection is admitted.
        virtual bool Known(const std::string& address) = 0;
        // Reads what the connection has sent (Connection::Bytes); called after every read.
        virtual Step Read(Connection& connection) = 0;
        // The accepted login's connection: the socket (blocking again) is the protocol's now,
        // with Connection::TakeAll. Closing the socket is the protocol's business when it cannot
        // make the client.
        virtual void Accept(Handle socket, Connection& connection) = 0;
        // The connection goes without an accepted login: what the protocol held for it goes too.
        virtual void Gone(Connection& /*connection*/) {}
    };

    struct Settings {
        Limits limits;
        std::size_t perAddress = kConsolePlaces;
        std::size_t total = kConsolePlaces;
        Clock clock;  // null: the process's steady clock
    };

    LoginFront(Protocol& protocol, Settings settings);
    ~LoginFront();
    LoginFront(const LoginFront&) = delete;
    LoginFront& operator=(const LoginFront&) = delete;

    // The places of every front that follows the setting (the application loader's blocks).
    static void SetConsolePlaces(std::size_t perAddress, std::size_t total);
    static std::size_t ConsolePerAddress() { return consolePerAddress_.load(); }
    static std::size_t ConsoleTotal() { return consoleTotal_.load(); }

    // The times of the connections accepted from now on (any thread).
    void SetLimits(const Limits& limits);
    Limits GetLimits() const;

    // A connection just accepted (non-blocking), from `address`.
    void Add(Handle socket, const std::string& address);
    // Closes the oldest place a stranger would take (a descriptor for a newcomer when the
    // process has none left); false when there is none to close.
    bool Shed();
    // Appends a readable item for each connection; Serve takes the results of that many items
    // from `first` on.
    void Watch(std::vector<platform::Socket::PollItem>& items) const;
    void Serve(const platform::Socket::PollItem* first, std::size_t count);
    // Closes the connections past their times; the milliseconds until the next time (-1 none).
    int Expire();
    // One turn on the front alone: waits up to waitMs for its connections, serves them and
    // closes those past their times (tests; servers poll the front with their listener).
    void Poll(int waitMs);
    // Closes every connection (the server is going).
    void CloseAll();

    // The loop's table (its thread only).
    const PendingConnections& Places() const { return places_; }
    double Now() const;

    // For any thread: connections held now, and connections closed for a newcomer (taken or
    // refused a place) so far.
    std::size_t Count() const { return count_.load(); }
    std::uint64_t ClosedForNewcomers() const { return closedForNewcomers_.load(); }

private:
    // Which time a connection missed.
    enum class Why { kBegin, kWhole, kLogin };

    void Read(Connection& c);
    // Ends a connection that is not handed over: drains it when it was answered.
    void Close(Connection& c, bool drain);
    void RemoveClosed();
    void CloseLine(const Connection& c, Why why, const Limits& limits);
    double Deadline(const Connection& c, const Limits& limits, Why* why) const;
    void FollowConsole();

    Protocol& protocol_;
    const bool followsConsole_;
    Clock clock_;
    mutable std::mutex limitsLock_;
    Limits limits_;
    PendingConnections places_;
    std::vector<std::unique_ptr<Connection>> connections_;
    // The connections of the last Watch, in the order of its items (until Serve).
    mutable std::vector<Connection*> watched_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> closedForNewcomers_{0};

    static std::atomic<std::size_t> consolePerAddress_;
    static std::atomic<std::size_t> consoleTotal_;
};

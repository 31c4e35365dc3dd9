#pragma once
// A tool server's part of its login front (LoginFront): a connection's frames (ToolFrame.h, read
// as ToolFrameReceiver reads them) until its login is accepted, before any client exists for it.
//
//   first frame, code 3 (every family but the manager tool's)
//              the login: held (ToolServer::CheckLogin) status 3, wrong status 2 (the
//              programmer and system tester servers publish their error), right but every place
//              for tools taken status 2, each answered and closed; right with a place: the server
//              makes the client, which answers status 1 (ToolServer::AcceptClient)
//   first frame, another code
//              status 0 ("not a login"), closed
// The manager tool (ToolServer::Rules): its first frame must be its opening (kind 6, code 17),
// answered status 1 and followed by the version frame, which names the id its client will have
// (reserved then, at most kMaxOpenings connections at once: a newcomer's opening takes the id of
// the oldest stranger's, which is closed; a stranger's finds none when known addresses hold them
// all, and is answered status 2 and closed); any other first frame status 2, closed. Then
// every frame but its login (kind 6, code 16) is answered {6, code | 0x8000, 0, 0, 0}, and a
// refused login answered and counted: the connection is closed at the third.
//
// Threads: the server's listening (the front's) thread only.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "Drivers/Io/Eth/LoginFront.h"

class ToolServer;
class ToolFrame;

class ToolFront : public LoginFront::Protocol {
public:
    // Connections past the manager tool's opening that hold an id for their client.
    static constexpr std::size_t kMaxOpenings = 16;

    explicit ToolFront(ToolServer& server) : server_(server) {}

    const char* FrontName() const override;
    bool Known(const std::string& address) override;
    LoginFront::Step Read(LoginFront::Connection& connection) override;
    void Accept(LoginFront::Handle socket, LoginFront::Connection& connection) override;
    void Gone(LoginFront::Connection& connection) override;

private:
    struct State;
    // One whole frame of the connection.
    LoginFront::Step Frame(LoginFront::Connection& connection, State& state,
                           const ToolFrame& frame);
    LoginFront::Step Open(LoginFront::Connection& connection, State& state, const ToolFrame& frame);
    // An id for the client of an opened connection, taking a stranger's when they are all held;
    // 0 when none may be had.
    std::uint16_t Reserve(LoginFront::Connection& connection);
    void Answer(LoginFront::Connection& connection, const ToolFrame& frame, std::uint16_t status);

    ToolServer& server_;
    // The opened connections that hold an id, oldest first.
    std::list<LoginFront::Connection*> openings_;
};

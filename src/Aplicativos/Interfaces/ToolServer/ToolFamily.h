#pragma once
// What one family of tool servers (programmer, billing, E1 monitor, manager tool, remote tracer,
// system tester) fixes for its server and its clients. Each family's server class holds one.

#include <cstdint>

struct ToolFamily {
    // The server.
    const char* taskName;         // its TCP server task, e.g. "ProgTcpServer"
    std::uint16_t portBase;       // listens on site id + base (16 bits) by default
    std::uint32_t startupWaitMs;  // its start-up registration's time-out
    std::uint16_t clientTrap;     // trap code published with 1 / 0 as clients come and go
    std::uint16_t fixedClientId;  // one client at a time with this id; 0: dynamic ids, many
    bool runningWhileClients;     // state 3 while it has clients
    bool stoppedWhenEmpty;        // state 1 (and its trap) when the last client leaves
    bool trapListener;            // hears every trap of its router
    // Its clients.
    const char* clientName;      // names the client in reports, e.g. "ProgClient"
    const char* sizeReport;      // the report of a length word cut to the frame
    std::uint16_t maxPayload;    // largest payload a tool may send, in bytes
    const char* oversizeReport;  // the report of a longer payload (null: a debug line)
    const char* traceHeader;     // header line of the client's trace files
    const char* traceKind;       // kind (directory) of the client's trace files
};

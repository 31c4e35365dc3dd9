#pragma once
// The kind field of a middleware message. The exchange speaks the same kinds and codes; which
// handler of an object receives each kind is decided by Objeto::OnMessage.

#include <cstdint>

enum TipoDeMensagem : std::uint16_t {
    MSG_BROADCAST = 1,    // broadcast without a reply (the exchange clock arrives as code 1)
    MSG_TIMER = 2,        // timer expiry, origin APP_TIMER
    MSG_APLICACAO = 3,    // application protocol: start, memory blocks, subscriptions
    MSG_PARENT = 4,       // message from an object's parent
    MSG_EXTRA = 5,        // the last payload word is an extra value
    MSG_IOCTRL = 6,       // request and answer between objects
    MSG_TRAP = 7,         // event broadcast to destination 0
    MSG_PING = 8,         // ping (code 1) and its answer (code 2)
    MSG_MONITOR = 9,      // E1-monitor and exchange poll messages
    MSG_BILHETAGEM = 10,  // billing messages
    MSG_MANAGER = 11,     // notices to the manager tool server
    MSG_CTI = 20,         // exchange CTI messages; the last two words are a u32, low word first
    MSG_PABX_TRACE = 30,  // copy of exchange link data for the remote tracer server
};

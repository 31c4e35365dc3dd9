#pragma once
// The CSTA server's part of its login front (LoginFront): what a connection without an
// association hears, read from the frames of the CSTA port (a length in two octets, high octet
// first, then the APDU; CstaFramer.h) before any client exists for it.
//
//   AARQ (60)  the exchange link or its CTI application down: the ABRT; the address (or the
//              servers' budget) holding it off: the held AARE, with its line; a wrong password:
//              the refusing AARE, with its line (the guard counts it); the right one: the
//              connection is accepted and its client made, the AARQ first among the bytes it is
//              handed, so that the client answers it as any other (the accepting AARE).
//              kMaxRefusalsPerConnection refusals close the connection.
//   others     as a client without an association answers them (CstaAgente::UnassociatedAnswer):
//              a ROSE invoke rejected or refused, an RLRQ answered with the RLRE, the rest
//              dropped.
// A frame of length 0 is skipped; a partial frame followed by a pause of more than
// CstaFramer::kPartialFrameMs is dropped, as the framer does.
//
// Threads: the listener's (the front's) thread only.

#include <string>

#include "Drivers/Io/Eth/LoginFront.h"

class CstaServer;

class CstaFront : public LoginFront::Protocol {
public:
    explicit CstaFront(CstaServer& server) : server_(server) {}

    const char* FrontName() const override { return "CstaServer"; }
    bool Known(const std::string& address) override;
    LoginFront::Step Read(LoginFront::Connection& connection) override;
    void Accept(LoginFront::Handle socket, LoginFront::Connection& connection) override;

private:
    // An AARQ (the octets of its APDU): kAccept, kAnswered or kClose.
    LoginFront::Step Associate(LoginFront::Connection& connection, const std::uint8_t* apdu,
                               std::uint32_t length);

    CstaServer& server_;
};

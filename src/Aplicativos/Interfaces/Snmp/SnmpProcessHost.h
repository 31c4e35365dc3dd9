#pragma once
// What a pending SNMP request needs from the peer's client: the block read and write requests
// to the owning application, the answer to the peer, and where the MIB files are.

#include <cstdint>
#include <string>

class SnmpMessage;

class SnmpProcessHost {
public:
    virtual ~SnmpProcessHost() = default;

    // A parameter read of the block (APL_READ to the application); false when it cannot be sent.
    virtual bool RequestBlockRead(std::uint16_t app, std::uint16_t block) = 0;
    // The whole block written back (APL_WRITE); false when it cannot be sent.
    virtual bool RequestBlockWrite(std::uint16_t app, std::uint16_t block,
                                   const std::uint16_t* data, std::uint16_t words) = 0;
    // The request answered as a GetResponse with this error status.
    virtual void SendResponse(SnmpMessage& message, std::int32_t status) = 0;
    // The directory of the block modules, ending in '/'.
    virtual std::string MibDirectory() const = 0;
};

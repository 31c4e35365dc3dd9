#pragma once
// The bridge client over TCP with byte-stuffed frames: its TCP task connects by itself when it
// is started (by its server, right after it is made), and every start of the sequencer tries a
// login. A lost connection (or one that cannot be made) makes its server build a new client.

#include <cstdint>
#include <string>

#include "Drivers/Io/Eth/EthFramer.h"
#include "Drivers/Io/PonteClient.h"

class EthClient final : public PonteClient, public EthFramer {
public:
    EthClient(std::uint16_t id, PonteServer& server, const char* hostName, std::uint16_t port);
    ~EthClient() override;

    bool SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) override;
    void Reset() override;
    // Starts the TCP task, which connects by itself.
    void OnAttached() override;
    // Stops the client and its TCP task.
    int Stop() override;

protected:
    void StartLink() override;
    // The TCP task's thread.
    void OnFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) override;
    void OnDisconnect() override;

private:
    bool configured_;
};

#pragma once
// The bridge client over the serial line: the serial port with the HDLC-like framer, and the
// bridge protocol on top. The port is checked when the client is made (an invalid one is
// reported as LINK_ERR_UART_INVALID) and opened by the first start (LINK_ERR_UART_OPEN when it
// cannot be); a login goes out at every start and whenever the link comes up. A start that fails
// as the one before it did, on the same port, publishes nothing again.

#include <cstdint>
#include <string>

#include "Drivers/Io/PonteClient.h"
#include "Drivers/Io/Uart/UartFramer.h"

class UartClient final : public UartFramer, public PonteClient {
public:
    static constexpr std::uint32_t kStopWaitMs = 100;
    static constexpr int kStopWaits = 50;

    UartClient(std::uint16_t id, PonteServer& server, const UartSetting& setting);
    ~UartClient() override;

    bool SendFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) override;
    void Reset() override;
    int Stop() override;

    // Link callbacks (the framer's worker thread).
    void OnLinkMessage(std::uint16_t code, const std::uint16_t* words,
                       std::uint16_t count) override;
    void OnLinkLost(const char* cause) override;
    void OnLinkUp() override;

protected:
    void StartLink() override;

private:
    bool tasksStarted_ = false;  // under LinkLock
    // The last start's failure (0: none) and the port it failed on; the starts' thread only.
    std::uint16_t lastFailure_ = 0;
    std::string lastFailedPort_;
};

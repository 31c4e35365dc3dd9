#pragma once
// The serial port that owns the HDLC-like framer; base of the serial bridge client, which
// overrides the link callbacks. The framer's tasks run from Start until Close (or destruction);
// while the port is closed the reader waits.

#include <cstdint>
#include <memory>

#include "Drivers/Io/Hdlc/HdlcLinkOwner.h"
#include "Drivers/Io/Uart/Uart.h"
#include "Drivers/Io/Uart/UartHdlcFramer.h"

class UartFramer : public Uart, public HdlcLinkOwner {
public:
    static constexpr std::uint32_t kReadTimeoutMs = 200;

    explicit UartFramer(const UartSetting& setting);
    // A derived owner calls CloseFramer in its destructor, before its own parts go.
    ~UartFramer() override;

    // Starts the framer's reader and worker.
    void Start();
    // Hands a message to the framer; false without a framer or when it refuses it.
    bool Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count);
    // Stops the framer's tasks for good.
    void CloseFramer();
    // Opens the port with the current setting.
    bool OpenConfigured() { return Open(config_); }

    void SetConfig(const UartSetting& setting) { config_ = setting; }
    const UartSetting& Config() const { return config_; }
    std::uint32_t ConfiguredSpeed() const { return config_.speed; }
    UartHdlcFramer* Framer() { return framer_.get(); }

private:
    UartSetting config_;
    std::unique_ptr<UartHdlcFramer> framer_;
};

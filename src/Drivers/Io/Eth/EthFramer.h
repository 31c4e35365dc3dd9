#pragma once
// The plain TCP link to the exchange's bridge: an outgoing TcpClient whose bytes are
// byte-stuffed frames (flag FF, escape FE, bodies below 32000 bytes; see
// FramerSimpleByteStuffing). Each frame is one message: a 16-bit code and its words, all low
// byte first. The bridge client derives from it and supplies OnFrame.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Drivers/Io/Eth/TcpClient.h"
#include "Firmware/FramerSimpleByteStuffing.h"

class EthFramer : public TcpClient {
public:
    static constexpr std::uint16_t kMaxFrame = 32000;
    static constexpr std::uint8_t kFlag = 0xFF;
    static constexpr std::uint8_t kEscape = 0xFE;

    EthFramer(const char* host, std::uint16_t port);
    ~EthFramer() override;

    // Builds [code][words], frames it and sends it; a message refused by the framer goes out as
    // nothing (false).
    bool Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count);

    std::uint16_t LastCode() const { return lastCode_.load(); }
    std::uint32_t LastByteTick() const { return lastByteTick_.load(); }

protected:
    // One message of the exchange (the client's thread).
    virtual void OnFrame(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) = 0;
    void OnByte(std::uint8_t byte) override;

private:
    FramerSimpleByteStuffing framer_;
    FramerSimpleByteStuffing encoder_;
    std::mutex encodeLock_;
    std::atomic<std::uint32_t> lastByteTick_{0};
    std::atomic<std::uint16_t> lastCode_{0};
    std::vector<std::uint16_t> words_;
};

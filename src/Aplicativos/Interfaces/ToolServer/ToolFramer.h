#pragma once
// The connection part of a tool client: a TcpClient over the accepted socket whose received
// bytes go through the tool frame receiver (ToolFrameReceiver.h). Each complete payload is
// handed to OnFrame on the connection's thread; a payload longer than the family's maximum is
// dropped with a report, and the receiver waits for the next 0x55. Bytes outside any frame, and a
// frame left incomplete when a late 0x55 starts another, are dropped with a log line.
//
// Frames to the tool are only queued (QueuedTcpClient): the server's host thread, which other
// applications share, never waits on the tool's socket. A tool that does not read is cut off.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/ToolServer/ToolFrame.h"
#include "Aplicativos/Interfaces/ToolServer/ToolFrameReceiver.h"
#include "Drivers/Io/Eth/QueuedTcpClient.h"

class ToolFramer : public QueuedTcpClient {
public:
    // `name` names the client in reports; `oversizeReport`, when given, is the Erro (level 101)
    // text for a payload above the maximum. `connection` names the connection in the lines of
    // its output queue; a frame the tool does not take within `sendTimeoutMs`, or more than
    // `maxQueuedBytes` waiting for it, cuts it off.
    ToolFramer(Handle accepted, std::uint16_t maxPayload, const char* name,
               const char* oversizeReport, std::string connection, std::size_t maxQueuedBytes,
               std::uint32_t socketSendBytes, std::uint32_t sendTimeoutMs);
    ~ToolFramer() override;

    // Builds one frame of the words and queues it whole; false when it does not fit a frame or
    // the connection does not take it.
    bool SendWords(const std::uint16_t* words, std::size_t count);

protected:
    void OnByte(std::uint8_t byte) override;
    // One complete payload, on the connection's thread.
    virtual void OnFrame(const ToolFrame& frame) = 0;
    // The bytes of a frame about to be sent (start byte and length included).
    virtual void OnFrameOut(const std::uint8_t* /*bytes*/, std::size_t /*n*/) {}

private:
    ToolFrameReceiver receiver_;
    unsigned skipped_ = 0;            // bytes outside any frame since the last start byte
    std::uint16_t lengthBefore_ = 0;  // the length of the frame under way
    const char* name_;
    const char* oversizeReport_;
};

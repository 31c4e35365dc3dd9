/*
 * Turns a TCP byte stream into messages and back. Incoming bytes pass one at a time through a
 * byte-stuffing decoder; each complete frame is split into a code and low-byte-first words and
 * handed to OnFrame, and Send builds the same layout and frames it. Decoding and encoding use
 * separate framers, so reading on the client thread shares no framer state with senders, and
 * encodeLock_ serializes the senders.
 */
#include "Drivers/Io/Eth/EthFramer.h"

#include "Platform/TickCount.h"

EthFramer::EthFramer(const char* host, std::uint16_t port)
    : TcpClient(host, port),
      framer_(kMaxFrame, kFlag, kEscape),
      encoder_(kMaxFrame, kFlag, kEscape) {
    SetName("PonteClientTcp");
}

EthFramer::~EthFramer() {
    Stop();
}

void EthFramer::OnByte(std::uint8_t byte) {
    lastByteTick_.store(platform::TickCount::Now());
    if (!framer_.Decode(byte)) return;
    const CByte& frame = framer_.Input();
    const std::uint32_t n = frame.Size();
    // Frames shorter than a code are ignored, though their bytes have already refreshed the
    // last-byte tick.
    if (n < 2) return;
    const std::uint8_t* b = frame.Data();
    const auto code = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    lastCode_.store(code);
    // An odd trailing byte is the low byte of a last word padded with zero.
    const std::uint32_t count = (n - 1) / 2;
    words_.assign(count, 0);
    for (std::uint32_t i = 0; i + 2 < n; ++i) {
        words_[i / 2] |= static_cast<std::uint16_t>(b[2 + i] << ((i & 1) ? 8 : 0));
    }
    OnFrame(code, words_.data(), static_cast<std::uint16_t>(count));
}

bool EthFramer::Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    if (words == nullptr && count != 0) return false;
    std::vector<std::uint8_t> message;
    message.reserve(2u * count + 2u);
    message.push_back(static_cast<std::uint8_t>(code & 0xFF));
    message.push_back(static_cast<std::uint8_t>(code >> 8));
    for (std::uint16_t i = 0; i < count; ++i) {
        message.push_back(static_cast<std::uint8_t>(words[i] & 0xFF));
        message.push_back(static_cast<std::uint8_t>(words[i] >> 8));
    }
    // Held across Encode and the send because Output() is the encoder's single buffer; releasing
    // it earlier would let another sender overwrite the frame before it goes out.
    std::lock_guard<std::mutex> guard(encodeLock_);
    if (!encoder_.Encode(message.data(), static_cast<std::uint32_t>(message.size()))) return false;
    return TcpClient::Send(encoder_.Output().Data(), encoder_.Output().Size());
}

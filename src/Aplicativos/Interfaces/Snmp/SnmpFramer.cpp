#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"

#include "RTOS/Clock.h"

namespace {
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kLongForm = 0x80;
constexpr std::uint8_t kMaxLengthOctets = 2;
}  // namespace

SnmpFramer::SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink)
    : UdpClient(peerAddress, server, kNoIdleTimeout), sink_(sink) {}

SnmpFramer::~SnmpFramer() {
    Stop();
}

void SnmpFramer::OnByte(std::uint8_t byte) {
    const std::uint32_t now = Clock::Tick();
    if (state_ != 0 && byte == kSequence && now - lastByteTick_ > kResyncMs) state_ = 0;
    lastByteTick_ = now;
    switch (state_) {
        case 0:
            if (byte == kSequence) state_ = 1;
            return;
        case 1:
            if (byte < kLongForm) {
                length_ = byte;
                break;
            }
            lengthOctets_ = static_cast<std::uint8_t>(byte - kLongForm);
            if (lengthOctets_ == 0 || lengthOctets_ > kMaxLengthOctets) {
                state_ = 0;
                return;
            }
            length_ = 0;
            state_ = 2;
            return;
        case 2:
            length_ = (length_ << 8) | byte;
            if (--lengthOctets_ != 0) return;
            break;
        default:
            contents_.push_back(byte);
            if (contents_.size() == length_) Deliver();
            return;
    }
    // The length is known.
    if (length_ == 0 || length_ > kMaxContents) {
        state_ = 0;
        return;
    }
    contents_.clear();
    contents_.reserve(length_);
    state_ = 3;
}

void SnmpFramer::Deliver() {
    state_ = 0;
    sink_.OnSnmpMessage(contents_.data(), static_cast<std::uint32_t>(contents_.size()), PeerPort());
    contents_.clear();
}

// Runs on the server's thread: the receiver's state is left to the framer's own thread.
void SnmpFramer::OnOverflow() {
    sink_.OnFramerOverflow();
}

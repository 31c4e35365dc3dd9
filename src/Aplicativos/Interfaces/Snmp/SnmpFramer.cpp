#include "Aplicativos/Interfaces/Snmp/SnmpFramer.h"

#include <string>

#include "RTOS/DebugPrint.h"

namespace {
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kLongForm = 0x80;
constexpr std::uint8_t kMaxLengthOctets = 2;

constexpr std::uint8_t kWaitSequence = 0;
constexpr std::uint8_t kLength = 1;
constexpr std::uint8_t kLengthOctets = 2;
constexpr std::uint8_t kContents = 3;
constexpr std::uint8_t kAfterMessage = 4;
constexpr std::uint8_t kSkip = 5;
}  // namespace

SnmpFramer::SnmpFramer(const char* peerAddress, UdpServer* server, Sink& sink)
    : UdpClient(peerAddress, server, kNoIdleTimeout), sink_(sink) {}

SnmpFramer::~SnmpFramer() {
    Stop();
}

void SnmpFramer::OnDatagramBegin(std::uint16_t port) {
    datagramPort_ = port;
    state_ = kWaitSequence;
    strayBytes_ = 0;
    datagramLogged_ = false;
}

void SnmpFramer::OnDatagramEnd() {
    if (state_ == kLength || state_ == kLengthOctets || state_ == kContents) {
        const std::string why = "mensagem incompleta, " + std::to_string(contents_.size()) +
                                " de " + std::to_string(length_) + " octetos";
        Drop(state_ == kContents ? why.c_str() : "mensagem incompleta");
    }
    if (strayBytes_ != 0) {
        const std::string why = std::to_string(strayBytes_) + " octetos fora de mensagem";
        Drop(why.c_str());
    }
    state_ = kWaitSequence;
    strayBytes_ = 0;
    contents_.clear();
}

void SnmpFramer::Drop(const char* why) {
    state_ = kSkip;
    contents_.clear();
    if (datagramLogged_) return;
    datagramLogged_ = true;
    DebugPrintf("SNMP: datagrama de %s descartado (%s)\n", PeerAddress().c_str(), why);
}

void SnmpFramer::OnByte(std::uint8_t byte) {
    switch (state_) {
        case kWaitSequence:
            if (byte == kSequence)
                state_ = kLength;
            else
                ++strayBytes_;
            return;
        case kAfterMessage:
            ++strayBytes_;
            return;
        case kSkip:
            return;
        case kLength:
            if (byte < kLongForm) {
                length_ = byte;
                break;
            }
            lengthOctets_ = static_cast<std::uint8_t>(byte - kLongForm);
            if (lengthOctets_ == 0) {
                Drop("comprimento indefinido 0x80");
                return;
            }
            if (lengthOctets_ > kMaxLengthOctets) {
                Drop("comprimento com mais de dois octetos");
                return;
            }
            length_ = 0;
            state_ = kLengthOctets;
            return;
        case kLengthOctets:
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
        const std::string why = "comprimento " + std::to_string(length_) + " fora do limite";
        Drop(why.c_str());
        return;
    }
    contents_.clear();
    contents_.reserve(length_);
    state_ = kContents;
}

void SnmpFramer::Deliver() {
    state_ = kAfterMessage;
    sink_.OnSnmpMessage(contents_.data(), static_cast<std::uint32_t>(contents_.size()),
                        datagramPort_);
    contents_.clear();
}

// Runs on the server's thread: the receiver's state is left to the framer's own thread.
void SnmpFramer::OnOverflow() {
    sink_.OnFramerOverflow();
}

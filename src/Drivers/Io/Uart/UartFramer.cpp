/*
 * Wraps the port's own HDLC-like framer: the constructor builds it over this port, Start, Send and
 * CloseFramer pass to it while it exists, and destruction stops and frees it before the port
 * closes.
 */
#include "Drivers/Io/Uart/UartFramer.h"

UartFramer::UartFramer(const UartSetting& setting) : Uart(kReadTimeoutMs) {
    config_.name = setting.name;
    // Only the name is taken here; the speed stays at the default until a derived owner replaces
    // the whole setting with SetConfig.
    config_.speed = UartSetting::kDefaultSpeed;
    framer_ = std::make_unique<UartHdlcFramer>(*this);
}

UartFramer::~UartFramer() {
    CloseFramer();
    framer_.reset();
    Close();
}

void UartFramer::Start() {
    if (framer_) framer_->StartTasks();
}

bool UartFramer::Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    return framer_ ? framer_->Send(code, words, count) : false;
}

void UartFramer::CloseFramer() {
    if (framer_) framer_->Close();
}

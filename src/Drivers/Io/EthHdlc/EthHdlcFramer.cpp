#include "Drivers/Io/EthHdlc/EthHdlcFramer.h"

EthHdlcFramer::EthHdlcFramer(const char* host, std::uint16_t port)
    : host_(host != nullptr && host[0] != '\0' ? host : "127.0.0.1"),
      port_(port),
      framer_(std::make_unique<HdlcFramerForTcp>(*this, *this)) {}

EthHdlcFramer::~EthHdlcFramer() {
    CloseFramer();
    framer_.reset();
}

void EthHdlcFramer::Start() {
    if (framer_) framer_->StartTasks();
}

bool EthHdlcFramer::Send(std::uint16_t code, const std::uint16_t* words, std::uint16_t count) {
    return framer_ ? framer_->Send(code, words, count) : false;
}

void EthHdlcFramer::CloseFramer() {
    // The shutdown wakes the reader with the end of the connection, which is no loss of the line.
    if (framer_) framer_->MarkClosing();
    Shutdown();
    if (framer_) framer_->Close();
}

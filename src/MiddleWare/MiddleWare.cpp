/*
 * Builds the kernel middleware. The pool is created closed, then the timer is started, then the
 * pool is opened and a firmware sink is installed that sends into it with a null sender. Teardown
 * goes the other way: the sink is removed, then the timer is destroyed, then the pool.
 */
#include "MiddleWare/MiddleWare.h"

#include "Firmware/DataBank.h"
#include "Firmware/MessageSink.h"
#include "Firmware/SlowQueue.h"
#include "MiddleWare/Vocabulario.h"

// The store below speaks the middleware's numbers.
static_assert(SlowQueue::kStoreId == ObjectId::APP_STORE);
static_assert(DataBank::kRemoteStore == ObjectId::APP_DATABANK_REMOTE);

namespace {

int SendFromFirmware(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind,
                     std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
    return Mensagens::Send(nullptr, origin, destination, kind, code, data, words);
}

}  // namespace

MiddleWare::MiddleWare() {
    pool_ = std::make_unique<Mensagens>();
    timer_ = std::make_unique<Timer>();
    timer_->Start();
    pool_->Open();
    MessageSink::Install(&SendFromFirmware);
}

MiddleWare::~MiddleWare() {
    MessageSink::Remove();
    timer_.reset();
    pool_.reset();
}

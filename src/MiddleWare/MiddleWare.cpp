#include "MiddleWare/MiddleWare.h"

MiddleWare::MiddleWare() {
    pool_ = std::make_unique<Mensagens>();
    timer_ = std::make_unique<Timer>();
    timer_->Start();
    pool_->Open();
}

MiddleWare::~MiddleWare() {
    timer_.reset();
    pool_.reset();
}

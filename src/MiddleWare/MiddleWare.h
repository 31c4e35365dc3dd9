#pragma once
// The kernel's middleware object: the message pool and the timer task "Sys:Timer" in one.
// Built in the order pool (closed), timer, open; destroyed timer first, then the pool.

#include <memory>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Timer.h"

class MiddleWare {
public:
    MiddleWare();
    ~MiddleWare();
    MiddleWare(const MiddleWare&) = delete;
    MiddleWare& operator=(const MiddleWare&) = delete;

    Mensagens& Pool() { return *pool_; }
    Timer& Timers() { return *timer_; }

private:
    std::unique_ptr<Mensagens> pool_;
    std::unique_ptr<Timer> timer_;
};

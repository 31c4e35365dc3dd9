#include "Platform/WakeEvent.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

WakeEvent::WakeEvent() : handle_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
    if (handle_ >= 0) ::close(handle_);
}

void WakeEvent::Signal() {
    if (handle_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter (never in practice) still leaves the handle readable.
    (void)!::write(handle_, &one, sizeof one);
}

void WakeEvent::Clear() {
    if (handle_ < 0) return;
    std::uint64_t count = 0;
    (void)!::read(handle_, &count, sizeof count);
}

}  // namespace platform

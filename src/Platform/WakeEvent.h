#pragma once
// A wake-up that a waiting thread can watch together with its sockets (Socket::Poll on Handle):
// Signal, from any thread, makes the handle readable until Clear. Signals before the wait are
// kept, so a stop asked just before a thread starts to wait is never lost.

namespace platform {

class WakeEvent {
public:
    WakeEvent();
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // False when the system could not make one (then Signal does nothing and Handle is -1).
    bool IsValid() const { return handle_ >= 0; }
    int Handle() const { return handle_; }
    // Any thread.
    void Signal();
    // The waiting thread, once it has seen the handle readable.
    void Clear();

private:
    int handle_ = -1;
};

}  // namespace platform

/*
 * Runs one std::function on a pthread with a chosen stack size. Entry calls body_ through the
 * Thread pointer given at creation, so the object must outlive the thread. started_ marks a thread
 * not yet joined: Join clears it, and the destructor joins or, on the thread itself, detaches.
 */
#include "Platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

Thread::~Thread() {
    if (started_) {
        // A thread cannot join itself, so when its Thread is destroyed on that thread it is
        // detached instead.
        if (IsCurrent()) {
            pthread_detach(handle_);
        } else {
            pthread_join(handle_, nullptr);
        }
    }
}

void* Thread::Entry(void* arg) {
    static_cast<Thread*>(arg)->body_();
    return nullptr;
}

bool Thread::Start(std::function<void()> body, std::size_t stackBytes) {
    if (started_) return false;
    body_ = std::move(body);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    const int rc = pthread_create(&handle_, &attr, &Thread::Entry, this);
    pthread_attr_destroy(&attr);
    started_ = (rc == 0);
    return started_;
}

void Thread::Join() {
    if (!started_ || IsCurrent()) return;
    pthread_join(handle_, nullptr);
    started_ = false;
}

bool Thread::IsCurrent() const {
    return started_ && pthread_equal(handle_, pthread_self());
}

bool Thread::SetCurrentName(const std::string& name) {
    const std::string cut = name.substr(0, kMaxNameChars);
    return pthread_setname_np(pthread_self(), cut.c_str()) == 0;
}

std::string Thread::CurrentName() {
    char name[kMaxNameChars + 1] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

std::uint32_t Thread::CurrentId() {
    // thread_local keeps the id, so the system call runs once per thread.
    thread_local const auto id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}

}  // namespace platform

#pragma once
// A platform thread with a small stack, started explicitly and joined by whoever started it.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class Thread {
public:
    // Stack of each thread; sanitizers need larger frames, so they get four times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static constexpr std::size_t kStackBytes = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    static constexpr std::size_t kStackBytes = 1024 * 1024;
#else
    static constexpr std::size_t kStackBytes = 256 * 1024;
#endif
#else
    static constexpr std::size_t kStackBytes = 256 * 1024;
#endif

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread; false when the thread cannot be created or one already runs.
    bool Start(std::function<void()> body, std::size_t stackBytes = kStackBytes);
    // Waits for the thread to end. Does nothing when not started, already joined, or when called
    // from the thread itself (which cannot wait for its own end).
    void Join();
    bool Joinable() const {
        return started_;
    }
    bool IsCurrent() const;

    // Kernel id of the calling thread (what the logs print).
    static std::uint32_t CurrentId();

    // The name the system shows for a thread (top -H, ps -L, a debugger) holds this many
    // characters; a longer name is cut.
    static constexpr std::size_t kMaxNameChars = 15;
    // Names the calling thread; false when the system refuses.
    static bool SetCurrentName(const std::string& name);
    // The calling thread's name as the system shows it.
    static std::string CurrentName();

private:
    static void* Entry(void* arg);

    pthread_t handle_{};
    bool started_ = false;
    std::function<void()> body_;
};

}  // namespace platform

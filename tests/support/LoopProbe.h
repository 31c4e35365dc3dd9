#pragma once
// Questions to a server's poll loop, answered on the loop's own thread between two of its turns:
// a server's place table belongs to that thread alone, so a test reads it through here. The loop
// calls Turn after each poll; Ask waits for its answer.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

class LoopProbe {
public:
    template <typename Question>
    auto Ask(Question question) -> decltype(question()) {
        std::optional<decltype(question())> answer;
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = [&] { answer = question(); };
        done_.wait(lock, [&] { return answer.has_value(); });
        return *answer;
    }

    // On the loop's thread: answers the question asked, when there is one.
    void Turn() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!job_) return;
        std::exchange(job_, nullptr)();
        done_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::function<void()> job_;
};

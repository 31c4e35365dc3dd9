/*
 * Implements the bounded per-client send queue. Push appends chunks under one mutex and wakes the
 * writer thread; Run takes them one at a time and calls the write function with the mutex
 * released; Stop ends both. closed_ makes Push refuse and ends Run, overflowed_ records that an
 * overflow caused it, and stopping_ also keeps Start from starting a writer. Overflow and write
 * failure both empty the queue and set closed_. WaitEmpty is woken through drained_ whenever the
 * queue empties or closes.
 */
#include "Drivers/Io/Eth/ClientOutputQueue.h"

#include <chrono>
#include <utility>

#include "Util/LogLimiter.h"

ClientOutputQueue::ClientOutputQueue(std::string name, std::size_t maxBytes, WriteFn write,
                                     OverflowFn onOverflow)
    : name_(std::move(name)),
      maxBytes_(maxBytes),
      write_(std::move(write)),
      onOverflow_(std::move(onOverflow)) {}

ClientOutputQueue::~ClientOutputQueue() {
    Stop();
}

bool ClientOutputQueue::Start() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stopping_) return false;
    }
    return writer_.Start([this] { Run(); });
}

void ClientOutputQueue::Stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        closed_ = true;
        // Emptied under the lock before waking, so Run sees stopping_ at once and writes nothing
        // more; Join then waits only for a write already under way.
        chunks_.clear();
        queued_ = 0;
    }
    wake_.notify_all();
    drained_.notify_all();
    writer_.Join();
}

bool ClientOutputQueue::Push(const std::uint8_t* data, std::size_t n) {
    if (data == nullptr && n != 0) return false;
    return Push(std::vector<std::uint8_t>(data, data + n));
}

bool ClientOutputQueue::Push(std::vector<std::uint8_t> chunk) {
    bool overflow = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) return false;
        // Written as a subtraction so a large chunk cannot overflow queued_ + size; queued_ never
        // exceeds maxBytes_, so the subtraction cannot wrap. Example: maxBytes_ 1000, queued_ 900
        // and a 150-byte chunk give 150 > 100, an overflow.
        if (chunk.size() > maxBytes_ - queued_) {
            overflow = true;
            overflowed_ = true;
            closed_ = true;
            chunks_.clear();
            queued_ = 0;
        } else {
            queued_ += chunk.size();
            chunks_.push_back(std::move(chunk));
        }
    }
    if (!overflow) {
        wake_.notify_one();
        return true;
    }
    // The log line, the wake-ups and the callback come after the lock is released, so onOverflow_
    // may call methods of this queue that take the mutex.
    LimitedLogLine(Cause("output overflow"), LogLevel::Notice,
                   "%s: fila de saída passou de %zu octetos, cliente desconectado%s", name_.c_str(),
                   maxBytes_, UserNote().c_str());
    wake_.notify_all();
    drained_.notify_all();
    if (onOverflow_) onOverflow_();
    return false;
}

void ClientOutputQueue::SetUser(std::string user) {
    std::lock_guard<std::mutex> guard(mutex_);
    user_ = std::move(user);
}

std::string ClientOutputQueue::UserNote() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return user_.empty() ? std::string() : " (usuário " + user_ + ")";
}

std::string ClientOutputQueue::Cause(const char* event) const {
    return name_.substr(0, name_.find(' ')) + " " + event;
}

std::size_t ClientOutputQueue::QueuedBytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queued_;
}

bool ClientOutputQueue::Overflowed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return overflowed_;
}

bool ClientOutputQueue::WaitEmpty(std::uint32_t ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return drained_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return closed_ || (chunks_.empty() && !writing_); });
}

void ClientOutputQueue::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || closed_ || !chunks_.empty(); });
        if (stopping_ || closed_) break;
        std::vector<std::uint8_t> chunk = std::move(chunks_.front());
        chunks_.pop_front();
        writing_ = true;
        lock.unlock();
        // The lock is released around the write so that Push and QueuedBytes are not held up by a
        // slow socket. writing_ tells WaitEmpty that a chunk is still being written although
        // chunks_ is empty.
        const bool ok = write_(chunk.data(), chunk.size());
        lock.lock();
        writing_ = false;
        // Clamped because Stop or an overflow may have reset queued_ to 0 while this chunk was
        // being written.
        queued_ -= queued_ >= chunk.size() ? chunk.size() : queued_;
        if (!ok) {
            closed_ = true;
            chunks_.clear();
            queued_ = 0;
        }
        if (closed_ || chunks_.empty()) drained_.notify_all();
    }
    // Reached on stop or close. Clearing writing_ and notifying releases any thread in WaitEmpty.
    writing_ = false;
    drained_.notify_all();
}

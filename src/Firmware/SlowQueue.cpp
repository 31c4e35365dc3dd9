/*
 * Runs store requests on the store's own task. The Queue calls copy each request into a
 * mutex-guarded deque and post the work semaphore once. OnQuantum waits on that semaphore, takes
 * one request under the lock and runs it outside the lock. Execute calls the derived store's key
 * operation and sends the notices and answers through MessageSink from kStoreId. Stop sets
 * stopping_ and drops pending requests under the lock, then closes the semaphore before stopping
 * the task; after that, Queue refuses everything.
 */
#include "Firmware/SlowQueue.h"

#include <algorithm>
#include <utility>

#include "Firmware/MessageSink.h"

namespace {

// The application protocol's numbers, as the middleware has them.
constexpr std::uint16_t kKindAplicacao = 3;
constexpr std::uint16_t kAplReset = 7;
constexpr std::uint16_t kAplSet = 8;
constexpr std::uint16_t kAnswerClear = 0x8003;
constexpr std::uint16_t kAnswerRead = 0x8004;
constexpr std::uint16_t kAnswerWrite = 0x8005;
constexpr std::uint32_t kWorkMax = 0xFFFFFFFFu;
constexpr std::size_t kHeaderWords = 4;
constexpr std::size_t kMaxMessageWords = 0xFFFF;

}  // namespace

SlowQueue::SlowQueue(const char* name, std::uint16_t maxWords)
    : Task(name, 0, false, 512, 512), maxWords_(maxWords) {
    work_.Create(0, kWorkMax);
}

SlowQueue::~SlowQueue() {
    Stop();
}

int SlowQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();  // freed without answer
    }
    work_.Close();
    return Task::Stop();
}

int SlowQueue::Queue(Request request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once Stop has begun, a request is refused instead of being left unanswered in a cleared
        // queue.
        if (stopping_) return 0;
        queue_.push_back(std::move(request));
    }
    // The post comes after the push and outside the lock, one for each request, so a woken quantum
    // finds at least that request unless Stop cleared it.
    work_.Post(1);
    return 1;
}

int SlowQueue::QueueClear(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key) {
    return Queue({kClear, replyTo, app, key, {}});
}

int SlowQueue::QueueRead(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key) {
    return Queue({kRead, replyTo, app, key, {}});
}

int SlowQueue::QueueWrite(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key,
                          const std::uint16_t* data, std::uint16_t words) {
    // HD builds its store with maxWords 0xFFFF, so there no word count is refused here.
    if (words > maxWords_) return 0;
    // A null buffer is accepted only with zero words; that write stores the empty value. The copy
    // lets the caller reuse its buffer at once.
    if (data == nullptr && words != 0) return 0;
    std::vector<std::uint16_t> copy(data, data + words);
    return Queue({kWrite, replyTo, app, key, std::move(copy)});
}

std::size_t SlowQueue::Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

int SlowQueue::OnQuantum() {
    // A failed wait ends the task.
    if (work_.Pend() == 0) return kEnd;
    Request request;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return kEnd;
        // A post whose request was dropped by Stop finds the queue empty.
        if (queue_.empty()) return kYield;
        request = std::move(queue_.front());
        queue_.pop_front();
    }
    Execute(request);
    return kYield;
}

void SlowQueue::SendAnswer(std::uint16_t destination, std::uint16_t code, std::uint16_t status,
                           std::uint16_t app, std::uint16_t key,
                           const std::vector<std::uint16_t>* data) {
    // The header is status, app, key and the word count n, with n left at 0 when there is no data.
    std::vector<std::uint16_t> payload = {status, app, key, 0};
    if (data != nullptr) {
        // Data is capped at 0xFFFF - 4 - 1 = 65530 words, so the header, the data and the last
        // word still fit a 16-bit length; e.g. 2 words make a 7-word payload.
        const std::size_t n = std::min(data->size(), kMaxMessageWords - kHeaderWords - 1);
        payload[3] = static_cast<std::uint16_t>(n);
        payload.insert(payload.end(), data->begin(), data->begin() + static_cast<long>(n));
    }
    payload.push_back(0);  // the unused last word
    MessageSink::Send(kStoreId, destination, kKindAplicacao, code, payload.data(),
                      static_cast<std::uint16_t>(payload.size()));
}

void SlowQueue::Execute(const Request& r) {
    switch (r.type) {
        case kClear: {
            // The owner is told of every clear, with status 2 when the file could not be written.
            const std::uint16_t status = ClearKey(r.app, r.key) ? kStatusEmpty : kStatusError;
            SendAnswer(r.app, kAplReset, status, r.app, r.key, nullptr);
            if (r.replyTo != kNoReply)
                SendAnswer(r.replyTo, kAnswerClear, status, r.app, r.key, nullptr);
            break;
        }
        case kRead: {
            std::vector<std::uint16_t> words;
            const int ok = ReadKey(r.app, r.key, words);
            // Without a reply address the key is still read, which can write a missing key into
            // the file.
            if (r.replyTo == kNoReply) break;
            // A successful read with no words is answered as status 3, nothing stored.
            if (ok && !words.empty()) {
                SendAnswer(r.replyTo, kAnswerRead, kStatusOk, r.app, r.key, &words);
            } else {
                SendAnswer(r.replyTo, kAnswerRead, ok ? kStatusEmpty : kStatusError, r.app, r.key,
                           nullptr);
            }
            break;
        }
        case kWrite: {
            // A setting that was not saved is not reported as saved.
            const bool ok = WriteKey(r.app, r.key, r.data) != 0;
            if (ok) SendAnswer(r.app, kAplSet, kStatusOk, r.app, r.key, &r.data);
            // The requester hears of a failed write even though the owner does not.
            if (r.replyTo != kNoReply)
                SendAnswer(r.replyTo, kAnswerWrite, ok ? kStatusOk : kStatusError, r.app, r.key,
                           nullptr);
            break;
        }
        default:
            break;
    }
}

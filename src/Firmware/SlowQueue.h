#pragma once
// A task that runs store requests (clear, read, write of one key of one application) one at a
// time in the order they were queued, and answers each by message from the store's id:
//
//   request  notice to the owner                      answer to replyTo (none for 0xFFFF)
//   clear    APL_RESET [s, app, key, 0]               0x8003 [s, app, key, 0]
//   read     none                                     0x8004 [1, app, key, n, data] or [3, app,
//   key, 0] write    APL_SET [1, app, key, n, data] (if ok)   0x8005 [s, app, key, 0]
//
// Every answer and notice is kind 3, the payload [status, app, key, n, data...] plus one unused
// word. Statuses: 1 done, 2 the file could not be written, 3 cleared or nothing stored. The key
// operations themselves are those of the derived store (HDIndex).

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "RTOS/Semaforo.h"
#include "RTOS/Task.h"

class SlowQueue : public Task {
public:
    // The id the store answers from.
    static constexpr std::uint16_t kStoreId = 102;
    static constexpr std::uint16_t kClear = 1;
    static constexpr std::uint16_t kRead = 2;
    static constexpr std::uint16_t kWrite = 3;
    static constexpr std::uint16_t kNoReply = 0xFFFF;
    static constexpr std::uint16_t kStatusOk = 1;
    static constexpr std::uint16_t kStatusError = 2;
    static constexpr std::uint16_t kStatusEmpty = 3;

    SlowQueue(const char* name, std::uint16_t maxWords);
    ~SlowQueue() override;

    int OnQuantum() override;
    int Stop() override;

    // 1 when queued, 0 when refused (a write above maxWords, or the task stopping).
    int QueueClear(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key);
    int QueueRead(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key);
    int QueueWrite(std::uint16_t replyTo, std::uint16_t app, std::uint16_t key,
                   const std::uint16_t* data, std::uint16_t words);
    std::size_t Queued();

protected:
    // The store's own key operations; 1 when done, 0 when the stored file could not be changed.
    virtual int ClearKey(std::uint16_t /*app*/, std::uint16_t /*key*/) { return 1; }
    // 1 with the words stored (none when the key holds nothing), 0 when it cannot be read.
    virtual int ReadKey(std::uint16_t /*app*/, std::uint16_t /*key*/,
                        std::vector<std::uint16_t>& words) {
        words.clear();
        return 1;
    }
    virtual int WriteKey(std::uint16_t /*app*/, std::uint16_t /*key*/,
                         const std::vector<std::uint16_t>& /*words*/) {
        return 1;
    }

private:
    struct Request {
        std::uint16_t type;
        std::uint16_t replyTo;
        std::uint16_t app;
        std::uint16_t key;
        std::vector<std::uint16_t> data;
    };
    int Queue(Request request);
    void Execute(const Request& request);
    static void SendAnswer(std::uint16_t destination, std::uint16_t code, std::uint16_t status,
                           std::uint16_t app, std::uint16_t key,
                           const std::vector<std::uint16_t>* data);

    std::mutex mutex_;
    std::deque<Request> queue_;
    Semaforo work_;
    std::uint16_t maxWords_;
    bool stopping_ = false;
};

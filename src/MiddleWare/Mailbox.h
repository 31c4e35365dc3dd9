#pragma once
// A host thread's mailbox in the message pool: the records accepted for the host, in put order,
// and what the host accepts (its object ids, its delivery flags and its filters).
//
// Whether a record is for this host is decided once, when the record is offered; the record then
// waits in this mailbox's queue until the host takes it, whatever happens to the host's table
// meanwhile. The shared queue and the acceptance data are guarded by the pool's mutex; the host
// moves the whole queue into its own batch at once and takes the batch's records one by one
// without the mutex. The batch and the held record belong to the host's thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "RTOS/Semaforo.h"

class Mensagem;

// An extra acceptance rule of a host: 0xFFFF (origin, destination) and 0 (kind, code) match any.
struct FiltroDeMensagem {
    std::uint16_t origin = 0xFFFF;
    std::uint16_t destination = 0xFFFF;
    std::uint16_t kind = 0;
    std::uint16_t code = 0;

    bool Matches(std::uint16_t o, std::uint16_t d, std::uint16_t k, std::uint16_t c) const {
        return (origin == 0xFFFF || origin == o) && (destination == 0xFFFF || destination == d) &&
               (kind == 0 || kind == k) && (code == 0 || code == c);
    }
    bool operator==(const FiltroDeMensagem&) const = default;
};

class Mailbox {
public:
    // Delivery flags of a host.
    static constexpr std::uint16_t kLoopBack = 0x0001;
    static constexpr std::uint16_t kBroadcastListener = 0x0004;
    static constexpr std::uint16_t kTrapListener = 0x0008;
    static constexpr std::uint16_t kFilterActive = 0x4000;
    static constexpr std::uint16_t kReceiveAll = 0x8000;

    // The most the host's message-available signal can count. It is posted only for a host that
    // announced it waits (and when the mailbox closes), so it stays far below that.
    static constexpr std::uint32_t kSignalMax = 65535;

    explicit Mailbox(std::string name);
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    const std::string& Name() const { return name_; }
    // Records accepted and not yet taken.
    std::uint32_t Pending() const { return pending_.load(std::memory_order_relaxed); }
    bool IsClosed() const { return closed_.load(std::memory_order_acquire); }

private:
    friend class Mensagens;

    // Does this mailbox accept a record with these fields sent from `sender`?
    bool Accepts(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                 std::uint16_t kind, std::uint16_t code) const;

    void Post() { signal_.Post(); }
    // Until a post: a send to a waiting host, or the mailbox's close or removal. The wait blocks
    // at once: a spinning wait (as std::counting_semaphore's) would wake every host that shares a
    // core with a woken one several times over for each record.
    void Wait() { signal_.Pend(); }

    std::string name_;
    Semaforo signal_;
    std::deque<Mensagem*> queue_;  // pool mutex
    std::deque<Mensagem*> batch_;  // host thread
    Mensagem* held_ = nullptr;     // host thread
    std::atomic<std::uint32_t> pending_{0};
    std::atomic<bool> closed_{false};
    bool waiting_ = false;
    bool inPool_ = false;

    std::uint16_t flags_ = 0;
    std::vector<std::uint16_t> ids_;  // sorted
    std::vector<FiltroDeMensagem> filters_;
};

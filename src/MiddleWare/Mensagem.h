#pragma once
// One middleware message: a header and, in the same allocation, its payload of 16-bit words.
// A record is written once by Mensagens::Send and then only read; its reference count (the
// mailboxes that accepted it and have not released it) is set under the pool's mutex before any
// host can take it, and then only decremented.

#include <atomic>
#include <cstddef>
#include <cstdint>

class Mailbox;

class Mensagem {
public:
    // A record holding a copy of `words` words of `payload` (which may be null when words is 0);
    // null when memory cannot be had.
    static Mensagem* Create(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                            std::uint16_t kind, std::uint16_t code, const std::uint16_t* payload,
                            std::uint16_t words, std::uint32_t tick);
    static void Destroy(Mensagem* record);

    // Records alive in the process (created and not destroyed): what a leak check reads.
    static std::uint64_t Alive();

    const std::uint16_t* Payload() const {
        return reinterpret_cast<const std::uint16_t*>(this + 1);
    }
    std::uint16_t Word(std::size_t i) const { return i < words ? Payload()[i] : 0; }

    std::atomic<std::uint32_t> refCount{0};
    const Mailbox* sender = nullptr;  // compared only, never followed
    std::uint16_t origin = 0;
    std::uint16_t destination = 0;
    std::uint16_t kind = 0;
    std::uint16_t code = 0;
    std::uint16_t words = 0;
    std::uint32_t tick = 0;

private:
    Mensagem() = default;
    std::uint16_t* MutablePayload() { return reinterpret_cast<std::uint16_t*>(this + 1); }
};

static_assert(sizeof(Mensagem) % alignof(std::uint16_t) == 0);

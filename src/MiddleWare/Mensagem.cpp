/*
 * Each message record and its payload words live in one heap block: Create builds the header at
 * the start and copies the payload right after it, and Destroy ends the header's lifetime and
 * frees the block. A process-wide atomic counter counts the records created and not yet destroyed.
 */
#include "MiddleWare/Mensagem.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {
std::atomic<std::uint64_t> g_alive{0};
}

Mensagem* Mensagem::Create(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                           std::uint16_t kind, std::uint16_t code, const std::uint16_t* payload,
                           std::uint16_t words, std::uint32_t tick) {
    // Example: 3 payload words need sizeof(Mensagem) + 6 bytes, and the header's size is a
    // multiple of the word alignment.
    const std::size_t bytes = sizeof(Mensagem) + std::size_t{words} * sizeof(std::uint16_t);
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) return nullptr;
    Mensagem* record = new (block) Mensagem();
    record->sender = sender;
    record->origin = origin;
    record->destination = destination;
    record->kind = kind;
    record->code = code;
    // A null payload gives an empty record whatever `words` says, so memcpy never reads through
    // null.
    record->words = payload != nullptr ? words : 0;
    record->tick = tick;
    if (record->words != 0)
        std::memcpy(record->MutablePayload(), payload, record->words * sizeof(std::uint16_t));
    g_alive.fetch_add(1, std::memory_order_relaxed);
    return record;
}

void Mensagem::Destroy(Mensagem* record) {
    if (record == nullptr) return;
    record->~Mensagem();
    ::operator delete(static_cast<void*>(record));
    g_alive.fetch_sub(1, std::memory_order_relaxed);
}

std::uint64_t Mensagem::Alive() {
    return g_alive.load(std::memory_order_relaxed);
}

#pragma once
// The process-wide message pool. Every message is one record, offered once to every host's
// mailbox; each mailbox that accepts it queues a reference, and the record is freed when the last
// of them has been released. A host releases a record at its next Receive (so the payload it was
// handed stays valid while it handles the message) or when its mailbox is removed.
//
// One mutex guards the pool and every mailbox's shared queue. Any thread may send; only a host's
// own thread receives from its mailbox: it takes everything queued at once and then hands the
// records out one by one without the mutex, and it waits (without the mutex) only when nothing
// is queued for it.
//
// The operations are static and work on the one pool that exists; without a pool they do
// nothing.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "MiddleWare/Mailbox.h"
#include "MiddleWare/Mensagem.h"

class Mensagens {
public:
    // Step of the destructor's wait for the hosts to remove their mailboxes.
    // Hosts woken by one send without a heap allocation.
    static constexpr std::size_t kWakeInline = 16;

    // Created closed; Open makes it the process's pool.
    Mensagens();
    ~Mensagens();
    Mensagens(const Mensagens&) = delete;
    Mensagens& operator=(const Mensagens&) = delete;

    void Open();
    // Closes the pool: every mailbox is removed, and a host's Receive answers -1 from now on.
    void CloseAll();

    static bool Exists();

    // A new mailbox with the given delivery flags, or null while closing or without a pool.
    static std::shared_ptr<Mailbox> CreateMailbox(const std::string& name, std::uint16_t flags);
    // Removes the mailbox and releases every record it holds; 0 without a pool. Only when no
    // thread receives from the mailbox any more (its host's thread has ended).
    static int DestroyMailbox(const std::shared_ptr<Mailbox>& mailbox);
    // Marks the mailbox closed (it accepts nothing more) and wakes its host.
    static void CloseMailbox(Mailbox& mailbox);

    // What the host of a mailbox accepts: its delivery flags, its object ids and its filters.
    static void SetAcceptance(Mailbox& mailbox, std::uint16_t flags, std::vector<std::uint16_t> ids,
                              std::vector<FiltroDeMensagem> filters);

    // Takes the next record of the mailbox, waiting for one when none is queued. Answers the
    // payload word count, or -1 when nothing can be received any more (the mailbox is closed or
    // removed, or the pool is closing). The record stays valid until the next Receive on the
    // same mailbox, or until the mailbox is removed.
    static int Receive(Mailbox& mailbox, const Mensagem*& record);
    static int Receive(Mailbox& mailbox, std::uint16_t& origin, std::uint16_t& destination,
                       std::uint16_t& kind, std::uint16_t& code, const std::uint16_t*& payload);

    // Puts a message into the pool. `sender` is the mailbox of the sending host, or null for a
    // sender that is not a host. Answers 1 when the pool exists (also when no mailbox accepted
    // the message, which is then freed at once), 0 without a pool or while it is closing.
    static int Send(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                    std::uint16_t kind, std::uint16_t code, const std::uint16_t* payload,
                    std::uint16_t words);

    // Records in the pool (accepted by at least one mailbox and not yet released everywhere).
    static std::uint32_t Count();
    static std::uint32_t TotalWords();
    static std::size_t MailboxCount();
    // True when an open mailbox lists the id among its hosted objects (a receive-all host or a
    // filter does not count): a request to an id that is not held is freed unread.
    static bool IsHeld(std::uint16_t id);

private:
    // Drops one reference and frees the record when none is left.
    static void Release(Mensagem* record);
    static void ReleaseAll(std::deque<Mensagem*>& records, Mailbox& mailbox);
    // Closes the mailbox, releases its shared queue (and, with `hostGone`, its batch and held
    // record) and unlinks it from the pool. Pool mutex held.
    void RemoveMailbox(Mailbox& mailbox, bool hostGone);

    std::vector<std::shared_ptr<Mailbox>> mailboxes_;  // newest first
    bool closing_ = true;
};

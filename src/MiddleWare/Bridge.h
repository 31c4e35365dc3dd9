#pragma once
// A host thread. A Bridge hosts exactly one object (Objeto) and gives it a thread of its own; a
// Router (a Bridge that hosts many objects) is in Router.h. Each host owns one mailbox of the
// message pool, takes its messages one at a time, watches its backlog, and hands each message to
// the right object, with the table lock held.
//
// The host's thread is started by Start() after construction (see Task).
//
// Backlog: above 800 pending records the host is warned (state 1), above 1000 overloaded
// (state 2); the state is passed with every message until fewer than 250 remain. Messages are
// never dropped for backlog. While the kernel is not running every message taken is dropped and
// Send sends nothing.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "MiddleWare/Mailbox.h"
#include "RTOS/Task.h"

class Mensagem;
class Objeto;

class Bridge : public Task {
public:
    static constexpr std::uint32_t kOverflowAbove = 1000;
    static constexpr std::uint32_t kWarningAbove = 800;
    static constexpr std::uint32_t kClearBelow = 250;
    static constexpr std::uint16_t kBacklogNone = 0;
    static constexpr std::uint16_t kBacklogWarning = 1;
    static constexpr std::uint16_t kBacklogOverflow = 2;
    static constexpr std::uint16_t kOwnId = 0xFFFF;  // Attach: the object's own id
    static constexpr int kPriority = 2;
    static constexpr int kDefaultSize = 512;

    Bridge(const char* name, bool loopBack, int stackSize = kDefaultSize,
           int queueSize = kDefaultSize);
    ~Bridge() override;

    int OnQuantum() override;
    // Empties the table, closes the mailbox, stops the thread and removes the mailbox.
    int Stop() override;

    // Puts a message into the pool with this host's mailbox as sender; 0 while the kernel is not
    // running or without a mailbox.
    int Send(std::uint16_t kind, std::uint16_t origin, std::uint16_t destination,
             std::uint16_t code, const std::uint16_t* payload, std::uint16_t words);

    // 1 when the object was added. A Bridge takes one object only; a Router refuses an id that
    // is present (the present entry stays). An object with id 0xFFFF is never attached.
    virtual int Attach(Objeto* object, bool receiveAll, std::uint16_t id = kOwnId);
    // Removes the entry with that id.
    virtual void DetachId(std::uint16_t id);
    // Removes the object's entry, only when the entry is that very object.
    virtual void Detach(Objeto* object);
    virtual void SetReceiveAll(Objeto* object, bool on);
    virtual void SetBroadcastListener(Objeto* object, bool on);
    virtual void SetTrapListener(Objeto* object, bool on);
    // Adds a filter entry unless an equal one exists.
    virtual void AddFilter(std::uint16_t code, std::uint16_t kind, std::uint16_t origin,
                           std::uint16_t destination);
    virtual void ClearFilters();

    std::uint16_t Flags();
    std::size_t ObjectCount();
    Objeto* Find(std::uint16_t id);
    const Mailbox* GetMailbox() const { return mailbox_.get(); }
    // Records accepted for this host and not yet taken.
    std::uint32_t Pending() const { return mailbox_ ? mailbox_->Pending() : 0; }

protected:
    struct Entry {
        std::uint16_t id;
        Objeto* object;
    };

    // Hands one message to the hosted object(s); table lock held.
    virtual void Dispatch(const Mensagem& message, std::uint16_t backlogState);

    // Tells the pool what this host now accepts; table lock held.
    void Publish();
    std::vector<Entry>::iterator Lower(std::uint16_t id);
    bool IsAttached(const Objeto* object, std::uint16_t id);

    std::recursive_mutex tableLock_;
    std::vector<Entry> table_;  // sorted by id
    std::uint16_t flags_ = 0;
    std::vector<FiltroDeMensagem> filters_;

private:
    std::shared_ptr<Mailbox> mailbox_;
    bool overflow_ = false;
    bool warning_ = false;
    bool stopped_ = false;
};

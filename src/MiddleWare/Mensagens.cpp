#include "MiddleWare/Mensagens.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "RTOS/Clock.h"
#include "RTOS/RTOS.h"

namespace {

// The pool's state. Records and mailboxes can outlive the pool object (a host may still hold the
// record it was handed when the pool goes), so the mutex and the counters are static.
std::mutex g_mutex;
Mensagens* g_pool = nullptr;
std::atomic<std::uint32_t> g_count{0};
std::atomic<std::uint32_t> g_totalWords{0};

// A sender below normal priority runs at normal priority while it holds the pool, so that it
// cannot keep the pool locked while higher threads wait.
class NormalPriority {
public:
    NormalPriority() : previous_(RTOS::GetCurrentPriority()) {
        if (previous_ < 0) RTOS::SetCurrentPriority(0);
    }
    ~NormalPriority() {
        if (previous_ < 0) RTOS::SetCurrentPriority(previous_);
    }
    NormalPriority(const NormalPriority&) = delete;
    NormalPriority& operator=(const NormalPriority&) = delete;

private:
    int previous_;
};

}  // namespace

Mensagens::Mensagens() = default;

Mensagens::~Mensagens() {
    std::lock_guard<std::mutex> lock(g_mutex);
    closing_ = true;
    // Hosts still alive lose their mailboxes now and end their loops; what a host has taken
    // stays until it lets it go.
    while (!mailboxes_.empty())
        RemoveMailbox(*mailboxes_.back(), false);
    if (g_pool == this) g_pool = nullptr;
}

void Mensagens::Open() {
    std::lock_guard<std::mutex> lock(g_mutex);
    mailboxes_.clear();
    closing_ = false;
    g_pool = this;
}

void Mensagens::CloseAll() {
    std::lock_guard<std::mutex> lock(g_mutex);
    closing_ = true;
    while (!mailboxes_.empty())
        RemoveMailbox(*mailboxes_.back(), false);
}

bool Mensagens::Exists() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr;
}

void Mensagens::Release(Mensagem* record) {
    if (record == nullptr) return;
    if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    g_count.fetch_sub(1, std::memory_order_relaxed);
    g_totalWords.fetch_sub(record->words, std::memory_order_relaxed);
    Mensagem::Destroy(record);
}

void Mensagens::ReleaseAll(std::deque<Mensagem*>& records, Mailbox& mailbox) {
    mailbox.pending_.fetch_sub(static_cast<std::uint32_t>(records.size()),
                               std::memory_order_relaxed);
    for (Mensagem* r : records)
        Release(r);
    records.clear();
}

void Mensagens::RemoveMailbox(Mailbox& mailbox, bool hostGone) {
    mailbox.closed_.store(true, std::memory_order_release);
    ReleaseAll(mailbox.queue_, mailbox);
    if (hostGone) {
        ReleaseAll(mailbox.batch_, mailbox);
        Release(mailbox.held_);
        mailbox.held_ = nullptr;
    }
    if (mailbox.inPool_) {
        mailbox.inPool_ = false;
        auto it = std::find_if(mailboxes_.begin(), mailboxes_.end(),
                               [&mailbox](const auto& m) { return m.get() == &mailbox; });
        if (it != mailboxes_.end()) mailboxes_.erase(it);
    }
    mailbox.Post();
}

std::shared_ptr<Mailbox> Mensagens::CreateMailbox(const std::string& name, std::uint16_t flags) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pool == nullptr || g_pool->closing_) return nullptr;
    auto mailbox = std::make_shared<Mailbox>(name);
    mailbox->flags_ = flags;
    mailbox->inPool_ = true;
    g_pool->mailboxes_.push_back(mailbox);
    return mailbox;
}

int Mensagens::DestroyMailbox(const std::shared_ptr<Mailbox>& mailbox) {
    if (!mailbox) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pool != nullptr) {
        g_pool->RemoveMailbox(*mailbox, true);
        return 1;
    }
    // The pool is gone (and has unlinked the mailbox): only its records are left to release.
    mailbox->closed_.store(true, std::memory_order_release);
    ReleaseAll(mailbox->queue_, *mailbox);
    ReleaseAll(mailbox->batch_, *mailbox);
    Release(mailbox->held_);
    mailbox->held_ = nullptr;
    return 0;
}

void Mensagens::CloseMailbox(Mailbox& mailbox) {
    std::lock_guard<std::mutex> lock(g_mutex);
    mailbox.closed_.store(true, std::memory_order_release);
    mailbox.Post();
}

void Mensagens::SetAcceptance(Mailbox& mailbox, std::uint16_t flags, std::vector<std::uint16_t> ids,
                              std::vector<FiltroDeMensagem> filters) {
    std::sort(ids.begin(), ids.end());
    std::lock_guard<std::mutex> lock(g_mutex);
    mailbox.flags_ = flags;
    mailbox.ids_ = std::move(ids);
    mailbox.filters_ = std::move(filters);
}

int Mensagens::Receive(Mailbox& mailbox, const Mensagem*& record) {
    record = nullptr;
    Release(mailbox.held_);
    mailbox.held_ = nullptr;
    if (mailbox.batch_.empty() || mailbox.closed_.load(std::memory_order_acquire)) {
        std::unique_lock<std::mutex> lock(g_mutex);
        for (;;) {
            if (g_pool == nullptr || g_pool->closing_ || mailbox.closed_.load()) {
                // Whatever was taken and not handed out goes back now.
                ReleaseAll(mailbox.batch_, mailbox);
                return -1;
            }
            if (!mailbox.batch_.empty()) break;
            if (!mailbox.queue_.empty()) {
                mailbox.batch_.swap(mailbox.queue_);
                break;
            }
            mailbox.waiting_ = true;
            lock.unlock();
            // Every change a host waits for posts its mailbox: a record for it, its close, its
            // removal (also when the pool ends).
            mailbox.Wait();
            lock.lock();
            mailbox.waiting_ = false;
        }
    }
    Mensagem* r = mailbox.batch_.front();
    mailbox.batch_.pop_front();
    mailbox.pending_.fetch_sub(1, std::memory_order_relaxed);
    mailbox.held_ = r;
    record = r;
    return r->words;
}

int Mensagens::Receive(Mailbox& mailbox, std::uint16_t& origin, std::uint16_t& destination,
                       std::uint16_t& kind, std::uint16_t& code, const std::uint16_t*& payload) {
    const Mensagem* record = nullptr;
    const int words = Receive(mailbox, record);
    if (words < 0) return words;
    origin = record->origin;
    destination = record->destination;
    kind = record->kind;
    code = record->code;
    payload = record->Payload();
    return words;
}

int Mensagens::Send(const Mailbox* sender, std::uint16_t origin, std::uint16_t destination,
                    std::uint16_t kind, std::uint16_t code, const std::uint16_t* payload,
                    std::uint16_t words) {
    NormalPriority priority;
    Mensagem* record =
        Mensagem::Create(sender, origin, destination, kind, code, payload, words, Clock::Tick());
    std::unique_lock<std::mutex> lock(g_mutex);
    Mensagens* pool = g_pool;
    if (pool == nullptr || pool->closing_) {
        lock.unlock();
        Mensagem::Destroy(record);
        return 0;
    }
    if (record == nullptr) return 1;  // no memory: the message is not sent
    // Hosts take from their queues only under the mutex, so the count can be set after the
    // record has been queued. Hosts waiting for a record are woken after the mutex is released,
    // so that they do not wake only to wait for it.
    std::uint32_t accepted = 0;
    std::shared_ptr<Mailbox> wake[kWakeInline];
    std::vector<std::shared_ptr<Mailbox>> wakeMore;
    std::size_t toWake = 0;
    for (auto it = pool->mailboxes_.rbegin(); it != pool->mailboxes_.rend(); ++it) {
        Mailbox& m = **it;
        if (!m.Accepts(sender, origin, destination, kind, code)) continue;
        m.queue_.push_back(record);
        m.pending_.fetch_add(1, std::memory_order_relaxed);
        ++accepted;
        if (!m.waiting_) continue;
        m.waiting_ = false;
        if (toWake < kWakeInline) {
            wake[toWake++] = *it;
        } else {
            wakeMore.push_back(*it);
        }
    }
    if (accepted == 0) {
        lock.unlock();
        Mensagem::Destroy(record);
        return 1;
    }
    record->refCount.store(accepted, std::memory_order_relaxed);
    g_count.fetch_add(1, std::memory_order_relaxed);
    g_totalWords.fetch_add(record->words, std::memory_order_relaxed);
    lock.unlock();
    for (std::size_t i = 0; i < toWake; ++i)
        wake[i]->Post();
    for (const auto& m : wakeMore)
        m->Post();
    return 1;
}

std::uint32_t Mensagens::Count() {
    return g_count.load(std::memory_order_relaxed);
}

std::uint32_t Mensagens::TotalWords() {
    return g_totalWords.load(std::memory_order_relaxed);
}

std::size_t Mensagens::MailboxCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr ? g_pool->mailboxes_.size() : 0;
}

bool Mensagens::IsHeld(std::uint16_t id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_pool == nullptr || g_pool->closing_) return false;
    for (const auto& mailbox : g_pool->mailboxes_) {
        if (mailbox->IsClosed()) continue;
        if (std::binary_search(mailbox->ids_.begin(), mailbox->ids_.end(), id)) return true;
    }
    return false;
}

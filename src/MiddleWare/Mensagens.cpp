#include "MiddleWare/Mensagens.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "RTOS/Clock.h"
#include "RTOS/RTOS.h"

namespace {

// The pool's state. The records and mailboxes can outlive the pool object (a host may still
// hold the record it was handed when the pool goes), so the mutex and the counters are static.
std::mutex g_mutex;
Mensagens* g_pool = nullptr;
std::uint32_t g_count = 0;
std::uint32_t g_totalWords = 0;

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

void FreeAll(std::vector<Mensagem*>& freed) {
    for (Mensagem* r : freed)
        Mensagem::Destroy(r);
    freed.clear();
}

}  // namespace

Mensagens::Mensagens() = default;

Mensagens::~Mensagens() {
    std::vector<Mensagem*> freed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        closing_ = true;
        // Hosts still alive lose their mailboxes now and end their loops; a record a host is
        // handling stays until that host lets it go.
        while (!mailboxes_.empty())
            RemoveMailbox(*mailboxes_.back(), true, freed);
        if (g_pool == this) g_pool = nullptr;
    }
    FreeAll(freed);
}

void Mensagens::Open() {
    std::lock_guard<std::mutex> lock(g_mutex);
    mailboxes_.clear();
    closing_ = false;
    g_pool = this;
}

void Mensagens::CloseAll() {
    std::vector<Mensagem*> freed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        closing_ = true;
        while (!mailboxes_.empty())
            RemoveMailbox(*mailboxes_.back(), true, freed);
    }
    FreeAll(freed);
}

bool Mensagens::Exists() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr;
}

void Mensagens::Release(Mensagem* record, std::vector<Mensagem*>& freed) {
    if (record == nullptr) return;
    if (record->refCount > 0) --record->refCount;
    if (record->refCount == 0) {
        --g_count;
        g_totalWords -= record->words;
        freed.push_back(record);
    }
}

void Mensagens::RemoveMailbox(Mailbox& mailbox, bool keepHeld, std::vector<Mensagem*>& freed) {
    mailbox.closed_.store(true, std::memory_order_release);
    for (Mensagem* r : mailbox.queue_)
        Release(r, freed);
    mailbox.queue_.clear();
    mailbox.pending_.store(0, std::memory_order_relaxed);
    if (!keepHeld) {
        Release(mailbox.held_, freed);
        mailbox.held_ = nullptr;
    }
    if (mailbox.inPool_) {
        mailbox.inPool_ = false;
        auto it = std::find_if(mailboxes_.begin(), mailboxes_.end(),
                               [&mailbox](const auto& m) { return m.get() == &mailbox; });
        if (it != mailboxes_.end()) mailboxes_.erase(it);
    }
    mailbox.signal_.Post(1);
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
    std::vector<Mensagem*> freed;
    int result;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        result = g_pool != nullptr ? 1 : 0;
        if (g_pool != nullptr) {
            g_pool->RemoveMailbox(*mailbox, false, freed);
        } else {
            // The pool is gone; only the records this mailbox still holds are left to release.
            mailbox->closed_.store(true, std::memory_order_release);
            for (Mensagem* r : mailbox->queue_)
                Release(r, freed);
            mailbox->queue_.clear();
            Release(mailbox->held_, freed);
            mailbox->held_ = nullptr;
            mailbox->pending_.store(0, std::memory_order_relaxed);
        }
    }
    FreeAll(freed);
    return result;
}

void Mensagens::CloseMailbox(Mailbox& mailbox) {
    std::lock_guard<std::mutex> lock(g_mutex);
    mailbox.closed_.store(true, std::memory_order_release);
    mailbox.signal_.Post(1);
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
    std::vector<Mensagem*> freed;
    std::unique_lock<std::mutex> lock(g_mutex);
    if (mailbox.held_ != nullptr) {
        Release(mailbox.held_, freed);
        mailbox.held_ = nullptr;
    }
    for (;;) {
        if (g_pool == nullptr || g_pool->closing_ || mailbox.closed_.load()) {
            lock.unlock();
            FreeAll(freed);
            return -1;
        }
        if (!mailbox.queue_.empty()) {
            Mensagem* r = mailbox.queue_.front();
            mailbox.queue_.pop_front();
            mailbox.pending_.fetch_sub(1, std::memory_order_relaxed);
            mailbox.held_ = r;
            lock.unlock();
            FreeAll(freed);
            record = r;
            return r->words;
        }
        mailbox.waiting_ = true;
        lock.unlock();
        FreeAll(freed);
        mailbox.signal_.Pend(kWaitSliceMs);
        lock.lock();
        mailbox.waiting_ = false;
    }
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
    std::uint32_t accepted = 0;
    for (auto it = pool->mailboxes_.rbegin(); it != pool->mailboxes_.rend(); ++it) {
        Mailbox& m = **it;
        if (!m.Accepts(sender, origin, destination, kind, code)) continue;
        m.queue_.push_back(record);
        m.pending_.fetch_add(1, std::memory_order_relaxed);
        ++accepted;
        if (m.waiting_) {
            m.waiting_ = false;
            m.signal_.Post(1);
        }
    }
    if (accepted == 0) {
        lock.unlock();
        Mensagem::Destroy(record);
        return 1;
    }
    record->refCount = accepted;
    ++g_count;
    g_totalWords += record->words;
    return 1;
}

std::uint32_t Mensagens::Count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_count;
}

std::uint32_t Mensagens::TotalWords() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_totalWords;
}

std::size_t Mensagens::MailboxCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pool != nullptr ? g_pool->mailboxes_.size() : 0;
}

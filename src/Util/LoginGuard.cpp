/*
 * Decides, for each login attempt, whether to refuse it before the password is checked, and what
 * to remember afterwards. Ask tests a hold-off on the attempt's key and a process-wide budget of
 * wrong passwords in a sliding window; Failed adds to both. Succeeded clears holds and records the
 * address, and in per-user mode the address/user pair, as in good standing, then writes the
 * standing table outside the main lock. mutex_ guards the policy, hold-off, standing and failure
 * window; writeMutex_ only orders the file writes.
 */
#include "Util/LoginGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Util/LogLimiter.h"

namespace {

// Whole seconds for a line, never 0 while something is left.
long Seconds(double wait) {
    // Rounded up, with 1 as the floor: 0.2 s left prints 1, and 2.1 prints 3.
    return std::max(1L, static_cast<long>(std::ceil(wait)));
}

}  // namespace

std::atomic<std::size_t> LoginGuard::consoleBudget_{LoginGuard::kDefaultBudget};

void LoginGuard::SetConsoleBudget(std::size_t budget) {
    consoleBudget_.store(budget);
}

std::size_t LoginGuard::ConsoleBudget() {
    return consoleBudget_.load();
}

std::string LoginGuard::Answer::Cause(std::string_view server) const {
    std::string cause(server);
    cause += ' ';
    cause += kind;
    // Server "ProgTcpServer" and kind "held" give "ProgTcpServer held"; for a known peer, "
    // (conhecido)" is added, giving it its own budget in the limiter.
    return known ? KnownPeerCause(cause) : cause;
}

std::size_t LoginGuard::Budget() const {
    // kConsoleBudget is a marker: a guard holding it follows, at each call, the process-wide
    // budget set by SetConsoleBudget.
    return policy_.budget == kConsoleBudget ? consoleBudget_.load() : policy_.budget;
}

LoginGuard::LoginGuard() : LoginGuard(Policy{}) {}

LoginGuard::LoginGuard(const Policy& policy)
    : policy_(policy),
      holdOff_(policy.holdOff),
      standing_(policy.maxTrusted, policy.trustSeconds) {}

void LoginGuard::SetPolicy(const Policy& policy) {
    std::lock_guard<std::mutex> guard(mutex_);
    policy_ = policy;
    holdOff_.SetPolicy(policy.holdOff);
    standing_.SetLimits(policy.maxTrusted, policy.trustSeconds);
}

void LoginGuard::SetBudget(std::size_t budget) {
    std::lock_guard<std::mutex> guard(mutex_);
    policy_.budget = budget;
}

LoginGuard::Policy LoginGuard::GetPolicy() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return policy_;
}

void LoginGuard::Keep(const std::string& path, double now) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (path == standing_.Path()) return;
    standing_.Keep(path, now);
}

std::string LoginGuard::HoldKey(const std::string& address, const std::string& user, double now,
                                bool* own) const {
    *own = false;
    if (!policy_.perUser) return address;
    // An address never holds a '/'.
    std::string pair = address + "/" + user.substr(0, kMaxKeyUserChars);
    // The pair becomes the key only once it is in good standing; until then, failures of every
    // user from the address share the address's key.
    if (!standing_.Has(pair, now)) return address;
    *own = true;
    return pair;
}

bool LoginGuard::KnownLocked(const std::string& address, const std::string& user,
                             double now) const {
    if (standing_.Has(address, now)) return true;
    return policy_.perUser && standing_.Has(address + "/" + user.substr(0, kMaxKeyUserChars), now);
}

void LoginGuard::Trim(double now) const {
    // failures_ is appended in time order, so the expired entries all sit at its front.
    while (!failures_.empty() && now - failures_.front().when >= kWindowSeconds)
        failures_.pop_front();
}

LoginGuard::Answer LoginGuard::Ask(const std::string& address, const std::string& user,
                                   double now) {
    std::lock_guard<std::mutex> guard(mutex_);
    Answer answer;
    answer.known = KnownLocked(address, user, now);
    bool own = false;
    const std::string key = HoldKey(address, user, now, &own);
    char text[160];
    // A known peer skips the hold-off unless holdKnown is set.
    if (policy_.holdKnown || !answer.known) {
        if (const double held = holdOff_.HeldFor(key, now); held > 0.0) {
            answer.verdict = Verdict::kHeld;
            answer.wait = held;
            answer.kind = "held";
            std::snprintf(text, sizeof text, "limite: espera por endereço%s, mais %ld s",
                          own ? " e usuário" : "", Seconds(held));
            answer.text = text;
            return answer;
        }
    }
    Trim(now);
    const std::size_t budget = Budget();
    // A budget of 0 means no limit. An address in good standing passes even when the budget is
    // spent; a known pair alone does not.
    if (budget != 0 && failures_.size() >= budget && !standing_.Has(address, now)) {
        ++overBudget_;
        answer.verdict = Verdict::kOverBudget;
        // When the oldest failure of the window leaves it, a check is free again.
        answer.wait = kWindowSeconds - (now - failures_.front().when);
        answer.kind = "budget";
        std::snprintf(text, sizeof text,
                      "limite: orçamento de %zu senhas erradas por minuto, mais %ld s", budget,
                      Seconds(answer.wait));
        answer.text = text;
    }
    return answer;
}

LoginGuard::Answer LoginGuard::Failed(const std::string& address, const std::string& user,
                                      double now) {
    std::lock_guard<std::mutex> guard(mutex_);
    Answer answer;
    answer.known = KnownLocked(address, user, now);
    Trim(now);
    const std::size_t fromAddress = static_cast<std::size_t>(
        std::count_if(failures_.begin(), failures_.end(),
                      [&](const Failure& f) { return f.address == address; }));
    // A per-address cap of 0 means none. Otherwise an address that already has its share in the
    // window adds no more, so one address cannot use up the whole budget for the others.
    if (policy_.perAddressInBudget == 0 || fromAddress < policy_.perAddressInBudget) {
        failures_.push_back({now, address});
        // Only whether the budget is reached matters: no more failures than it are remembered.
        while (failures_.size() > std::max<std::size_t>(Budget(), 1))
            failures_.pop_front();
    }
    // A source that can be forged does not hold a peer in good standing.
    if (!policy_.holdKnown && answer.known) return answer;
    bool own = false;
    const std::string key = HoldKey(address, user, now, &own);
    const double hold = holdOff_.Failed(key, now);
    if (hold > 0.0) {
        answer.verdict = Verdict::kHeld;
        answer.wait = hold;
        char text[160];
        std::snprintf(text, sizeof text, "limite: espera por endereço%s, %ld s",
                      own ? " e usuário" : "", Seconds(hold));
        answer.text = text;
    }
    return answer;
}

void LoginGuard::Succeeded(const std::string& address, const std::string& user, double now) {
    std::string text;
    std::string path;
    unsigned long sequence = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        bool own = false;
        // Where each user has a password, another user's success says nothing of the guesses
        // made under the address's key: only the user's own key is cleared.
        const std::string key = HoldKey(address, user, now, &own);
        if (!policy_.perUser || own) holdOff_.Succeeded(key);
        bool write = standing_.Add(address, now);
        if (policy_.perUser) {
            const std::string pair = address + "/" + user.substr(0, kMaxKeyUserChars);
            holdOff_.Succeeded(pair);
            write = standing_.Add(pair, now) || write;
        }
        // Nothing new entered the standing table, so no file is written.
        if (!write) return;
        text = standing_.Text(now);
        path = standing_.Path();
        // The sequence is taken under the lock, so the numbers follow the order in which the
        // tables were made, even when the writes race.
        sequence = ++standingSequence_;
    }
    WriteStanding(std::move(path), std::move(text), sequence);
}

void LoginGuard::WriteStanding(std::string path, std::string text, unsigned long sequence) {
    std::lock_guard<std::mutex> guard(writeMutex_);
    // A later table already written: this one is older.
    if (sequence <= written_) return;
    if (GoodStanding::Write(path, text)) {
        written_ = sequence;
        return;
    }
    LimitedLogLine("LoginGuard standing", LogLevel::Warning,
                   "LoginGuard: não foi possível gravar %s (os endereços conhecidos ficam só na "
                   "memória)",
                   path.c_str());
}

int LoginGuard::Failures(const std::string& address, const std::string& user, double now) const {
    std::lock_guard<std::mutex> guard(mutex_);
    bool own = false;
    // The key is the same one Ask and Failed would use, so the count is that of the hold the next
    // attempt faces.
    return holdOff_.Failures(HoldKey(address, user, now, &own));
}

bool LoginGuard::Known(const std::string& address, const std::string& user, double now) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return KnownLocked(address, user, now);
}

std::size_t LoginGuard::FailedInWindow(double now) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Trimmed first, so the size counts only the failures still inside the window.
    Trim(now);
    return failures_.size();
}

std::size_t LoginGuard::OverBudget() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return overBudget_;
}

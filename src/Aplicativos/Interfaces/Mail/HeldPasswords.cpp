/*
 * Tracks, by keyed digest, the passwords that a hold refuses and decides when one of them gets the
 * period's look. TakeLook counts each refused attempt and grants at most one look per user per
 * period. The caller then reports the result through Wrong or Right. IsWrong lets known-wrong
 * passwords be refused without counting them. Forget ages entries out on each TakeLook, using the
 * times the caller passes in.
 */
#include "Aplicativos/Interfaces/Mail/HeldPasswords.h"

#include <chrono>
#include <functional>
#include <string_view>

#include "Platform/Random.h"

HeldPasswords::HeldPasswords(double lookPeriodSeconds) : lookPeriod_(lookPeriodSeconds) {
    // The key is drawn once per object, so digests from one object mean nothing to another.
    if (!platform::Random::Fill(key_, sizeof key_)) {
        // Without the system's source the digests still work; they are only easier to undo.
        key_[0] =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        key_[1] = reinterpret_cast<std::uintptr_t>(this);
    }
}

std::uint64_t HeldPasswords::Digest(const std::string& user, const std::string& password,
                                    std::uint64_t accounts) const {
    // The digest input is the key, the raw bytes of accounts, the user, a NUL, and then the
    // password. The NUL keeps user "ab" with password "c" apart from user "a" with password "bc".
    std::string text(reinterpret_cast<const char*>(key_), sizeof key_);
    text.append(reinterpret_cast<const char*>(&accounts), sizeof accounts);
    text += user;
    text.push_back('\0');
    text += password;
    const std::uint64_t digest = std::hash<std::string_view>{}(text);
    text.assign(text.size(), '\0');  // no copy of the password stays behind
    return digest;
}

void HeldPasswords::Forget(double now) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // A waiting password is dropped kForgetSeconds after it was last sent. A user's look mark
        // is dropped once a full look period has passed.
        it = now - it->second.last >= kForgetSeconds ? waiting_.erase(it) : std::next(it);
    }
    for (auto it = lastLook_.begin(); it != lastLook_.end();) {
        it = now - it->second >= lookPeriod_ ? lastLook_.erase(it) : std::next(it);
    }
}

bool HeldPasswords::IsWrong(const std::string& user, const std::string& password,
                            std::uint64_t accounts, double now) {
    const auto it = wrong_.find(Digest(user, password, accounts));
    if (it == wrong_.end()) return false;
    // Refreshing the time keeps a repeatedly sent wrong password from being the first to give way.
    it->second = now;
    return true;
}

bool HeldPasswords::TakeLook(const std::string& user, const std::string& password,
                             std::uint64_t accounts, double now) {
    // Forgetting first means stale entries neither count toward nor block a look.
    Forget(now);
    const std::uint64_t digest = Digest(user, password, accounts);
    auto it = waiting_.find(digest);
    if (it == waiting_.end()) {
        if (waiting_.size() >= kMaxWaiting) {
            // The newcomer takes the place of the one sent fewest times, the longest unseen.
            auto out = waiting_.begin();
            for (auto w = waiting_.begin(); w != waiting_.end(); ++w) {
                if (w->second.sent < out->second.sent ||
                    (w->second.sent == out->second.sent && w->second.last < out->second.last)) {
                    out = w;
                }
            }
            waiting_.erase(out);
        }
        // The new entry starts at zero, so the increment below makes its first sending count as
        // one.
        it = waiting_.emplace(digest, Entry{user, accounts, 0, now}).first;
    }
    Entry& entry = it->second;
    ++entry.sent;
    entry.last = now;
    // A password seen only once never gets the look.
    if (entry.sent < 2) return false;
    // The lead must be strict. For example, if the right and a forged password for the same user
    // and accounts have each been sent 3 times, neither gets the look until one of them reaches 4.
    for (const auto& [other, e] : waiting_) {
        if (other != digest && e.user == user && e.accounts == accounts && e.sent >= entry.sent)
            return false;
    }
    const auto look = lastLook_.find(user);
    // Only one look per user per period is allowed. A password turned away here keeps its count.
    if (look != lastLook_.end() && now - look->second < lookPeriod_) return false;
    lastLook_[user] = now;
    // The winner leaves the waiting list, so its count does not carry over whether it proves right
    // or wrong.
    waiting_.erase(it);
    return true;
}

void HeldPasswords::Wrong(const std::string& user, const std::string& password,
                          std::uint64_t accounts, double now) {
    const std::uint64_t digest = Digest(user, password, accounts);
    waiting_.erase(digest);
    // Eviction happens only for a new digest. A digest already known is simply refreshed.
    if (wrong_.count(digest) == 0 && wrong_.size() >= kMaxWrong) {
        auto out = wrong_.begin();
        for (auto w = wrong_.begin(); w != wrong_.end(); ++w) {
            if (w->second < out->second) out = w;
        }
        wrong_.erase(out);
    }
    wrong_[digest] = now;
}

void HeldPasswords::Right(const std::string& user, const std::string& password,
                          std::uint64_t accounts) {
    // Only the waiting entry is dropped. The user's look mark remains until its period has passed.
    waiting_.erase(Digest(user, password, accounts));
}

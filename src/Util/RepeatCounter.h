#pragma once
// Counts the repeats of events by cause, one period at a time: the first event of a quiet cause
// is to be told at once; the events that follow within kPeriod of it are counted, and once the
// period is over TakeDue hands their count over (to be told in one go) and starts the cause's
// next period. A cause with no repeat in a whole period is forgotten, so that its next event is
// first again. This is the one counter of repeated lines and alarms (LogLimiter, MailClient).
//
// A repeat may name its subject (what a peer chose: its address); the count tells how many
// different subjects it counted (up to kMaxSubjects, beyond which it says "more"), never which,
// so that a count never names one peer for all of them.
//
// At most maxCauses causes are kept at once; an event of a new cause beyond them is answered
// kFull and kept nowhere, unless the caller first makes room with GiveWay (the cause whose period
// began first goes, handing over its count).
//
// `Info` is what the caller keeps with a cause (the line it wrote, the error it mailed); Find
// lets it change that while the cause is counted. The clock is the caller's (seconds of a steady
// clock). Not thread-safe: callers hold their lock.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Info>
class RepeatCounter {
public:
    // Different subjects told apart in one period; more are counted as "more".
    static constexpr std::size_t kMaxSubjects = 1000;

    enum class Seen { kFirst, kRepeat, kFull };
    struct Due {
        Info info;
        std::size_t repeats = 0;
        std::string cause;
        // Different subjects among the repeats (0: none named one); `moreSubjects` when there
        // were more than kMaxSubjects.
        std::size_t subjects = 0;
        bool moreSubjects = false;
    };

    RepeatCounter(double period, std::size_t maxCauses) : period_(period), maxCauses_(maxCauses) {}

    double Period() const { return period_; }

    // An event of the cause; `subject` (empty: none) is counted among the repeats' subjects.
    Seen Event(std::string_view cause, double now, const Info& info,
               std::string_view subject = {}) {
        const auto it = causes_.find(cause);
        if (it != causes_.end()) {
            // Within its period, or past it with a count not yet taken: a repeat.
            if (now < it->second.start + period_ || it->second.repeats > 0) {
                Entry& e = it->second;
                ++e.repeats;
                if (!subject.empty()) {
                    if (e.subjects.size() < kMaxSubjects) {
                        e.subjects.insert(std::hash<std::string_view>{}(subject));
                    } else if (e.subjects.count(std::hash<std::string_view>{}(subject)) == 0) {
                        e.moreSubjects = true;
                    }
                }
                return Seen::kRepeat;
            }
            it->second = Entry{info, now};
            return Seen::kFirst;
        }
        if (causes_.size() >= maxCauses_) {
            Forget(now);
            if (causes_.size() >= maxCauses_) return Seen::kFull;
        }
        causes_.emplace(std::string(cause), Entry{info, now});
        return Seen::kFirst;
    }

    // The causes whose period is over with repeats counted; each starts its next period now.
    std::vector<Due> TakeDue(double now) {
        std::vector<Due> due;
        for (auto it = causes_.begin(); it != causes_.end();) {
            Entry& e = it->second;
            if (now < e.start + period_) {
                ++it;
            } else if (e.repeats == 0) {
                it = causes_.erase(it);
            } else {
                due.push_back(DueOf(it->first, e));
                e = Entry{std::move(e.info), now};
                ++it;
            }
        }
        return due;
    }

    // Forgets the cause, handing over its count when it has one.
    std::optional<Due> Take(std::string_view cause) {
        const auto it = causes_.find(cause);
        if (it == causes_.end()) return std::nullopt;
        std::optional<Due> due;
        if (it->second.repeats > 0) due = DueOf(it->first, it->second);
        causes_.erase(it);
        return due;
    }

    // Room for one more cause when the table is full: the cause whose period began first goes,
    // handing over its count when it has one.
    std::optional<Due> GiveWay() {
        if (causes_.size() < maxCauses_ || causes_.empty()) return std::nullopt;
        auto oldest = causes_.begin();
        for (auto it = causes_.begin(); it != causes_.end(); ++it) {
            if (it->second.start < oldest->second.start) oldest = it;
        }
        const std::string cause = oldest->first;
        return Take(cause);
    }

    // The caller's info of a cause it counts, to change it; null when the cause is not known.
    Info* Find(std::string_view cause) {
        const auto it = causes_.find(cause);
        return it != causes_.end() ? &it->second.info : nullptr;
    }

    bool Knows(std::string_view cause) const { return causes_.find(cause) != causes_.end(); }
    std::size_t Repeats(std::string_view cause) const {
        const auto it = causes_.find(cause);
        return it != causes_.end() ? it->second.repeats : 0;
    }
    // The earliest end of a period that holds repeats (when its count is due), if any.
    std::optional<double> NextDue() const {
        std::optional<double> due;
        for (const auto& [cause, e] : causes_) {
            if (e.repeats > 0 && (!due || e.start + period_ < *due)) due = e.start + period_;
        }
        return due;
    }
    // Whether some repeats wait for the end of their period.
    bool Counting() const {
        for (const auto& [cause, e] : causes_) {
            if (e.repeats > 0) return true;
        }
        return false;
    }
    std::size_t Size() const { return causes_.size(); }
    void Clear() { causes_.clear(); }

private:
    struct Entry {
        Entry() = default;
        Entry(Info i, double s) : info(std::move(i)), start(s) {}
        Info info;
        double start = 0.0;
        std::size_t repeats = 0;
        std::set<std::size_t> subjects;  // hashes of the repeats' subjects
        bool moreSubjects = false;
    };
    static Due DueOf(const std::string& cause, const Entry& e) {
        return Due{e.info, e.repeats, cause, e.subjects.size(), e.moreSubjects};
    }
    // Drops the causes that have nothing left to tell.
    void Forget(double now) {
        for (auto it = causes_.begin(); it != causes_.end();) {
            it = it->second.repeats == 0 && now >= it->second.start + period_ ? causes_.erase(it)
                                                                              : std::next(it);
        }
    }

    double period_;
    std::size_t maxCauses_;
    std::map<std::string, Entry, std::less<>> causes_;
};

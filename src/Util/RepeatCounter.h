#pragma once
// Counts the repeats of events by cause, one period at a time: the first event of a quiet cause
// is to be told at once; the events that follow within kPeriod of it are counted, and once the
// period is over TakeDue hands their count over (to be told in one go) and starts the cause's
// next period. A cause with no repeat in a whole period is forgotten, so that its next event is
// first again. At most maxCauses causes are kept at once; an event of a new cause beyond them is
// answered kFull and kept nowhere.
//
// `Info` is what the caller keeps with a cause (the line it wrote, the error it mailed). The
// clock is the caller's (seconds of a steady clock). Not thread-safe: callers hold their lock.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <typename Info>
class RepeatCounter {
public:
    enum class Seen { kFirst, kRepeat, kFull };
    struct Due {
        Info info;
        std::size_t repeats = 0;
    };

    RepeatCounter(double period, std::size_t maxCauses) : period_(period), maxCauses_(maxCauses) {}

    double Period() const { return period_; }

    Seen Event(std::string_view cause, double now, const Info& info) {
        const auto it = causes_.find(cause);
        if (it != causes_.end()) {
            // Within its period, or past it with a count not yet taken: a repeat.
            if (now < it->second.start + period_ || it->second.repeats > 0) {
                ++it->second.repeats;
                return Seen::kRepeat;
            }
            it->second.start = now;
            it->second.info = info;
            return Seen::kFirst;
        }
        if (causes_.size() >= maxCauses_) {
            Forget(now);
            if (causes_.size() >= maxCauses_) return Seen::kFull;
        }
        causes_.emplace(std::string(cause), Entry{info, now, 0});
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
                due.push_back(Due{e.info, e.repeats});
                e.repeats = 0;
                e.start = now;
                ++it;
            }
        }
        return due;
    }

    bool Knows(std::string_view cause) const { return causes_.find(cause) != causes_.end(); }
    std::size_t Repeats(std::string_view cause) const {
        const auto it = causes_.find(cause);
        return it != causes_.end() ? it->second.repeats : 0;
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
        Info info;
        double start = 0.0;
        std::size_t repeats = 0;
    };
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

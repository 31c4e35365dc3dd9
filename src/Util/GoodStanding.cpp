/*
 * Maps each key to its last success and evicts the key with the oldest success when the map is
 * full. Add tells the owner when the file is due, Text renders the table and the static Write
 * stores it. Keep reads an existing file once, turning wall-clock stamps into the owner's clock
 * through the offset between the two clocks taken at that moment.
 */
#include "Util/GoodStanding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Platform/FileSystem.h"

namespace {

// The longest line of the file: the time, a space, the longest key and the end of line.
constexpr std::size_t kMaxLineBytes = 24 + GoodStanding::kMaxKeyBytes;

// Each key takes exactly one line, so it must be non-empty, at most 200 bytes and free of CR and
// LF.
bool KeyFitsTheFile(const std::string& key) {
    return !key.empty() && key.size() <= GoodStanding::kMaxKeyBytes &&
           key.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

GoodStanding::GoodStanding(std::size_t maxKeys, double trustSeconds)
    : maxKeys_(std::max<std::size_t>(maxKeys, 1)), trustSeconds_(trustSeconds) {}

void GoodStanding::SetLimits(std::size_t maxKeys, double trustSeconds) {
    maxKeys_ = std::max<std::size_t>(maxKeys, 1);
    trustSeconds_ = trustSeconds;
    // Lowering maxKeys evicts the oldest successes one by one until the table fits.
    while (keys_.size() > maxKeys_)
        MakeRoom();
}

double GoodStanding::WallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool GoodStanding::Has(const std::string& key, double now) const {
    const auto it = keys_.find(key);
    return it != keys_.end() && now - it->second.last < trustSeconds_;
}

bool GoodStanding::Add(const std::string& key, double now) {
    auto it = keys_.find(key);
    if (it == keys_.end()) {
        if (keys_.size() >= maxKeys_) MakeRoom();
        // A written time of -1e300 makes the first success of every new key due for writing.
        it = keys_.emplace(key, Entry{now, -1e300}).first;
    }
    it->second.last = now;
    // For example, with written at 1000, a success at 1300 gives false, and one at 1600 gives true
    // and moves written to 1600.
    if (path_.empty() || !KeyFitsTheFile(key) || now - it->second.written < kWriteAgainSeconds)
        return false;
    it->second.written = now;
    return true;
}

void GoodStanding::MakeRoom() {
    if (keys_.empty()) return;
    const auto oldest = std::min_element(
        keys_.begin(), keys_.end(),
        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
    keys_.erase(oldest);
}

bool GoodStanding::Keep(const std::string& path, double now) {
    path_ = path;
    if (path.empty() || !platform::FileSystem::Exists(path)) return true;
    std::FILE* f = platform::FileSystem::Open(path, "rb");
    if (f == nullptr) return false;
    // Wall time minus the owner's: a file's time t is t - shift on the owner's clock.
    const double shift = WallNow() - now;
    char line[kMaxLineBytes + 2];
    std::size_t lines = 0;
    // At most a table's worth of lines (and a few the owner dropped) is looked at.
    while (lines < 4 * maxKeys_ && std::fgets(line, sizeof line, f) != nullptr) {
        ++lines;
        std::string text(line);
        // A chunk without its LF is either a line longer than 224 bytes before its LF or a final
        // line with no LF, and it is skipped to its end.
        if (text.empty() || text.back() != '\n') {
            // Longer than any line written here: skip the rest of it.
            int c;
            while (!text.empty() && (c = std::fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        text.pop_back();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos || space == 0) continue;
        char* end = nullptr;
        const double wall = std::strtod(text.c_str(), &end);
        // The number must end exactly at the first space, so a line such as "12x key" is rejected.
        if (end != text.c_str() + space || !std::isfinite(wall)) continue;
        const std::string key = text.substr(space + 1);
        if (!KeyFitsTheFile(key)) continue;
        const double last = wall - shift;
        // Stamps more than a minute ahead of the owner's clock are dropped as well.
        if (now - last >= trustSeconds_ || last > now + 60.0) continue;
        auto it = keys_.find(key);
        if (it != keys_.end()) {
            // When a key is listed twice, its later success is kept.
            it->second.last = std::max(it->second.last, last);
            continue;
        }
        if (keys_.size() >= maxKeys_) MakeRoom();
        // Setting written to last means a new success within 600 s of the stamp is not written
        // again.
        keys_.emplace(key, Entry{last, last});
    }
    std::fclose(f);
    return true;
}

std::string GoodStanding::Text(double now) const {
    const double shift = GoodStanding::WallNow() - now;
    std::string text;
    char stamp[32];
    for (const auto& [key, entry] : keys_) {
        if (!KeyFitsTheFile(key) || now - entry.last >= trustSeconds_) continue;
        // Keys come out in the map's byte order, each with its time floored to whole wall seconds.
        // For example, last 400.7 with a shift of 1699999500 prints "1699999900 ".
        std::snprintf(stamp, sizeof stamp, "%.0f ", std::floor(entry.last + shift));
        text += stamp;
        text += key;
        text += '\n';
    }
    return text;
}

bool GoodStanding::Write(const std::string& path, const std::string& text) {
    const std::size_t slash = path.rfind('/');
    // Only the parent directory is made, and a path such as "x" or "/x" skips that step.
    if (slash != std::string::npos && slash > 0 &&
        !platform::FileSystem::CreatePath(path.substr(0, slash)))
        return false;
    return platform::FileSystem::ReplaceFile(path, text.data(), text.size());
}

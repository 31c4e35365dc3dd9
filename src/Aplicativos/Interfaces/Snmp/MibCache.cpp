/*
 * Module answers a request in up to three steps: an entry looked at within recheckMs is returned
 * at once; otherwise the file is stamped outside the lock, and an entry with the same stamp is
 * only refreshed; only a new or changed file is parsed, again outside the lock, and the result
 * then replaces whatever modules_ or misses_ held for that file. BlockModule first consults the
 * directory's listing, which ListingOf refreshes by the same fresh-then-stamp rule while the lock
 * is held, so a block absent from a complete listing costs no file lookup. Keep bounds each table
 * on its own by giving up the entry with the smallest use counter.
 */
#include "Aplicativos/Interfaces/Snmp/MibCache.h"

#include <algorithm>
#include <system_error>

#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"

namespace {

constexpr const char* kMibSuffix = ".mib";
// No directory is listed further.
constexpr std::size_t kMaxListedFiles = 4096;

}  // namespace

MibCache::MibCache() : MibCache(Settings{}) {}

MibCache::MibCache(Settings settings) : settings_(std::move(settings)) {}

std::uint32_t MibCache::Now() const {
    return settings_.now ? settings_.now() : Clock::Tick();
}

// With recheckMs 1000 and a check at tick 5000, tick 5999 is still fresh and tick 6000 is not.
bool MibCache::Fresh(std::uint32_t checkedAt, std::uint32_t now) const {
    return Clock::TickDiff(checkedAt, now) < settings_.recheckMs;
}

// Any filesystem error gives the default Stamp with exists false, so an unreadable path compares
// equal to a recorded miss; a directory keeps size 0, since only a regular file's size is read.
MibCache::Stamp MibCache::StampOf(const std::string& path) {
    Stamp s;
    std::error_code ec;
    s.when = std::filesystem::last_write_time(path, ec);
    if (ec) return Stamp{};
    if (std::filesystem::is_regular_file(path, ec)) s.size = std::filesystem::file_size(path, ec);
    if (ec) return Stamp{};
    s.exists = true;
    return s;
}

// The use counter is bumped on replacement too, so a refreshed file counts as just used; eviction
// scans the whole table for the smallest counter.
void MibCache::Keep(Table& table, std::size_t bound, const std::string& file, Entry entry) {
    entry.used = ++uses_;
    const auto it = table.find(file);
    if (it != table.end()) {
        it->second = std::move(entry);
        return;
    }
    // With a bound of 0 a new file is never kept, so every request for it stamps and loads again.
    if (bound == 0) return;
    if (table.size() >= bound) {
        const auto oldest = std::min_element(
            table.begin(), table.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        table.erase(oldest);
    }
    table.emplace(file, std::move(entry));
}

std::shared_ptr<const Mib> MibCache::Module(const std::string& directory,
                                            const std::string& moduleOid) {
    if (!Mib::IsSafeModuleOid(moduleOid)) return nullptr;
    const std::string file = Mib::FileName(directory, moduleOid);
    const std::uint32_t now = Now();
    // Both tables are searched, but a file sits in at most one of them, because both are erased
    // before each Keep below.
    const auto find = [&]() -> Entry* {
        for (Table* table : {&modules_, &misses_}) {
            const auto it = table->find(file);
            if (it != table->end()) return &it->second;
        }
        return nullptr;
    };
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A fresh entry, even a null one for a missing or refused file, is answered without any
        // filesystem call.
        if (Entry* e = find(); e != nullptr && Fresh(e->checkedAt, now)) {
            e->used = ++uses_;
            return e->mib;
        }
    }
    // The stamp is taken without the lock so other requests are not held up by the filesystem; two
    // threads may then both load the same changed file, and the last to store its entry wins.
    const Stamp stamp = StampOf(file);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An unchanged stamp keeps the earlier result, including null, and only restarts its
        // recheck time.
        if (Entry* e = find(); e != nullptr && e->stamp == stamp) {
            e->checkedAt = now;
            e->used = ++uses_;
            return e->mib;
        }
    }
    std::shared_ptr<Mib> mib;
    if (stamp.exists) {
        mib = std::make_shared<Mib>(moduleOid);
        // A refused module is stored in modules_ with a null Mib, so the warning is logged again
        // only after its stamp changes.
        if (!mib->Load(directory)) {
            LogLine(LogLevel::Warning, "SNMP: módulo %s recusado (%s)", file.c_str(),
                    mib->Refusal().empty() ? "fora do subconjunto aceito" : mib->Refusal().c_str());
            mib.reset();
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Refused files count as loads too; missing ones do not.
    if (stamp.exists) ++loads_;
    // Erasing from both tables moves a file that appeared or vanished to the right table, and
    // makes Keep always insert a new entry.
    modules_.erase(file);
    misses_.erase(file);
    Entry entry{stamp, now, 0, mib};
    if (stamp.exists)
        Keep(modules_, settings_.maxModules, file, std::move(entry));
    else
        Keep(misses_, settings_.maxMisses, file, std::move(entry));
    return mib;
}

std::shared_ptr<const Mib> MibCache::BlockModule(const std::string& directory, std::uint16_t app,
                                                 std::uint16_t block) {
    {
        std::unique_lock<std::mutex> guard(lock_);
        const Listing& listing = ListingOf(directory, guard);
        // Not in the directory: missing, without a look at the file.
        if (listing.complete &&
            !std::binary_search(listing.blocks->begin(), listing.blocks->end(), Block{app, block}))
            return nullptr;
    }
    return Module(directory, Mib::BlockModuleOid(app, block));
}

std::shared_ptr<const std::vector<MibCache::Block>> MibCache::BlockModules(
    const std::string& directory) {
    std::unique_lock<std::mutex> guard(lock_);
    return ListingOf(directory, guard).blocks;
}

// The guard is not used: it only requires the caller to hold the lock, and callers copy the blocks
// pointer before releasing it.
const MibCache::Listing& MibCache::ListingOf(const std::string& directory,
                                             std::unique_lock<std::mutex>& /*guard*/) {
    const std::uint32_t now = Now();
    const auto it = listings_.find(directory);
    if (it != listings_.end() && Fresh(it->second.checkedAt, now)) return it->second;
    const Stamp stamp = StampOf(directory);
    if (it != listings_.end() && it->second.stamp == stamp) {
        it->second.checkedAt = now;
        return it->second;
    }
    Listing listing;
    listing.stamp = stamp;
    listing.checkedAt = now;
    listing.blocks =
        std::make_shared<const std::vector<Block>>(ListBlocks(directory, listing.complete));
    return listings_[directory] = std::move(listing);
}

std::vector<MibCache::Block> MibCache::ListBlocks(const std::string& directory, bool& complete) {
    std::vector<Block> blocks;
    const std::string prefix = Mib::kBlockPrefix;
    const std::string suffix = kMibSuffix;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    std::size_t listed = 0;
    // Every entry counts toward kMaxListedFiles, matching or not, and stopping there leaves the
    // listing incomplete.
    for (; !ec && it != std::filesystem::directory_iterator() && listed < kMaxListedFiles;
         it.increment(ec), ++listed) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // "<prefix>.A.B.mib": the file must name exactly one block, written as its module OID.
        std::uint16_t a = 0;
        std::uint16_t b = 0;
        const std::string middle =
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // The name rebuilt from the numbers must be the name read: nothing before or after them.
        if (!SnmpProcess::ParseBlock(middle, a, b) || Mib::BlockModuleOid(a, b) + suffix != name)
            continue;
        blocks.emplace_back(a, b);
    }
    // A directory that could not be read, or was not read to its end, proves no file missing.
    complete = !ec && it == std::filesystem::directory_iterator();
    // Pairs sort by application, then block number, the order BlockModule's binary_search and
    // BlockModules rely on.
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

std::uint64_t MibCache::Loads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loads_;
}

std::size_t MibCache::ModulesKept() const {
    std::lock_guard<std::mutex> guard(lock_);
    return modules_.size();
}

std::size_t MibCache::MissesKept() const {
    std::lock_guard<std::mutex> guard(lock_);
    return misses_.size();
}

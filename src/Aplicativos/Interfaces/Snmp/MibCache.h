#pragma once
// The MIB modules of one directory, each read and parsed once and kept until its file changes
// (another modification time or size), and the list of the block modules the directory holds,
// kept until the directory changes.
//
// A file (or a directory) is looked at no more than once every recheckMs: within that time a
// module already loaded, refused or missing is answered from here without a filesystem call, so
// a request costs no stat() of its own. A block whose module the directory's listing does not
// hold is missing without a look at its file and without an entry. A file that is missing or
// does not parse is remembered as such until it changes (a file that does not parse is said
// once in the log, naming it).
//
// Bounded: at most maxModules modules (loaded or refused) and maxMisses missing files are kept,
// each table on its own, so that requests for files that do not exist only churn the places of
// the misses; a full table gives up the entry used longest ago.
//
// Modules are handed out shared and never change once loaded, so a request keeps using the one
// it got while a newer one replaces it here. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/Mib.h"

class MibCache {
public:
    using Block = std::pair<std::uint16_t, std::uint16_t>;  // application, block number

    struct Settings {
        // A file or a directory is looked at no more often.
        std::uint32_t recheckMs = 1000;
        std::size_t maxModules = 1024;
        std::size_t maxMisses = 256;
        // Milliseconds (Clock::Tick when empty); tests move their own.
        std::function<std::uint32_t()> now;
    };

    MibCache();
    explicit MibCache(Settings settings);

    // The module `moduleOid` of `directory` (ending in '/'); null when its file is missing or
    // does not parse.
    std::shared_ptr<const Mib> Module(const std::string& directory, const std::string& moduleOid);
    // The module of a block.
    std::shared_ptr<const Mib> BlockModule(const std::string& directory, std::uint16_t app,
                                           std::uint16_t block);
    // The block modules of `directory` ("<prefix>.A.B.mib"), in numeric order.
    std::shared_ptr<const std::vector<Block>> BlockModules(const std::string& directory);

    // Files read and parsed so far (tests and benchmarks).
    std::uint64_t Loads() const;
    // Modules (loaded or refused) and missing files kept now.
    std::size_t ModulesKept() const;
    std::size_t MissesKept() const;

private:
    struct Stamp {
        std::filesystem::file_time_type when{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp& o) const {
            return when == o.when && size == o.size && exists == o.exists;
        }
    };
    struct Entry {
        Stamp stamp;
        std::uint32_t checkedAt = 0;  // when the file was last looked at
        std::uint64_t used = 0;       // the order of use, for eviction
        std::shared_ptr<const Mib> mib;
    };
    struct Listing {
        Stamp stamp;
        std::uint32_t checkedAt = 0;
        bool complete = true;  // every file of the directory was listed
        std::shared_ptr<const std::vector<Block>> blocks;
    };
    using Table = std::map<std::string, Entry>;

    static Stamp StampOf(const std::string& path);
    static std::vector<Block> ListBlocks(const std::string& directory, bool& complete);
    std::uint32_t Now() const;
    bool Fresh(std::uint32_t checkedAt, std::uint32_t now) const;
    // The listing of `directory`, looked at again when it is due; under the lock.
    const Listing& ListingOf(const std::string& directory, std::unique_lock<std::mutex>& guard);
    // Keeps `entry` for `file` in `table`, giving up the entry used longest ago when the table
    // is full.
    void Keep(Table& table, std::size_t bound, const std::string& file, Entry entry);

    Settings settings_;
    mutable std::mutex lock_;
    Table modules_;                            // loaded or refused, by file name
    Table misses_;                             // missing files, by file name
    std::map<std::string, Listing> listings_;  // by directory
    std::uint64_t uses_ = 0;
    std::uint64_t loads_ = 0;
};

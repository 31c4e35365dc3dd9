#pragma once
// The MIB modules of one directory, each read and parsed once and kept until its file changes
// (another modification time or size), and the list of the block modules the directory holds,
// kept until the directory changes. A module already loaded costs a look at its file's time, no
// read; a file that is missing or does not parse is remembered as such until it changes.
//
// Modules are handed out shared and never change once loaded, so a request keeps using the one
// it got while a newer one replaces it here. Thread-safe.

#include <cstdint>
#include <filesystem>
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
        std::shared_ptr<const Mib> mib;
    };
    struct Listing {
        Stamp stamp;
        std::shared_ptr<const std::vector<Block>> blocks;
    };

    static Stamp StampOf(const std::string& path);
    static std::vector<Block> ListBlocks(const std::string& directory);

    mutable std::mutex lock_;
    std::map<std::string, Entry> modules_;     // by file name
    std::map<std::string, Listing> listings_;  // by directory
    std::uint64_t loads_ = 0;
};

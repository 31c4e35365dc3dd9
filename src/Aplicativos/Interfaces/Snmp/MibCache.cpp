#include "Aplicativos/Interfaces/Snmp/MibCache.h"
#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr const char* kMibSuffix = ".mib";
// No directory is listed further.
constexpr std::size_t kMaxListedFiles = 4096;

}  // namespace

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

std::shared_ptr<const Mib> MibCache::Module(const std::string& directory,
                                            const std::string& moduleOid) {
    if (!Mib::IsSafeModuleOid(moduleOid)) return nullptr;
    const std::string file = Mib::FileName(directory, moduleOid);
    const Stamp stamp = StampOf(file);
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = modules_.find(file);
        if (it != modules_.end() && it->second.stamp == stamp) return it->second.mib;
    }
    std::shared_ptr<Mib> mib;
    if (stamp.exists) {
        mib = std::make_shared<Mib>(moduleOid);
        if (!mib->Load(directory)) mib.reset();
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (stamp.exists) ++loads_;
    modules_[file] = Entry{stamp, mib};
    return mib;
}

std::shared_ptr<const Mib> MibCache::BlockModule(const std::string& directory, std::uint16_t app,
                                                 std::uint16_t block) {
    return Module(directory, Mib::BlockModuleOid(app, block));
}

std::shared_ptr<const std::vector<MibCache::Block>> MibCache::BlockModules(
    const std::string& directory) {
    const Stamp stamp = StampOf(directory);
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = listings_.find(directory);
        if (it != listings_.end() && it->second.stamp == stamp) return it->second.blocks;
    }
    auto blocks = std::make_shared<const std::vector<Block>>(ListBlocks(directory));
    std::lock_guard<std::mutex> guard(lock_);
    listings_[directory] = Listing{stamp, blocks};
    return blocks;
}

std::vector<MibCache::Block> MibCache::ListBlocks(const std::string& directory) {
    std::vector<Block> blocks;
    const std::string prefix = Mib::kBlockPrefix;
    const std::string suffix = kMibSuffix;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    std::size_t listed = 0;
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
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

std::uint64_t MibCache::Loads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return loads_;
}

#include "Aplicativos/Interfaces/Snmp/GetNextRequest.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {
constexpr const char* kMibSuffix = ".mib";
constexpr std::size_t kMaxListedFiles = 4096;
}  // namespace

bool GetNextRequest::FindModule(const std::string& directory, const std::string& prefix,
                                std::uint16_t& app, std::uint16_t& block) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    for (; !ec && it != std::filesystem::directory_iterator() && names.size() < kMaxListedFiles;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::string blockPrefix = Mib::kBlockPrefix;
    const std::string suffix = kMibSuffix;
    for (const std::string& name : names) {
        if (name.size() <= blockPrefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(0, blockPrefix.size(), blockPrefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // "<prefix>.A.B.mib": the file must name exactly one block.
        const std::string middle =
            name.substr(blockPrefix.size(), name.size() - blockPrefix.size() - suffix.size());
        std::uint16_t a = 0;
        std::uint16_t b = 0;
        if (!ParseBlock(middle, a, b) || Mib::BlockModuleOid(a, b) + suffix != name) continue;
        app = a;
        block = b;
        return true;
    }
    return false;
}

int GetNextRequest::Start() {
    std::uint16_t app = 0;
    std::uint16_t block = 0;
    if (!ParseBlock(rest_, app, block)) {
        if (!FindModule(host_.MibDirectory(), Mib::kBlockPrefix + rest_, app, block)) {
            Respond(SnmpPdu::kNoSuchName);
            return kFinished;
        }
        rest_ = "." + std::to_string(app) + "." + std::to_string(block);
    }
    return SnmpProcess::Start();
}

bool GetNextRequest::LoadMib() {
    mib_ = std::make_unique<Mib>(Mib::BlockModuleOid(app_, block_));
    if (!mib_->Load(host_.MibDirectory())) return false;
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        std::string at = b->name.Text();
        bool resolved = false;
        // An entry or table that the walk reaches is walked into, so that a walk goes on from
        // one group of the module to the next.
        for (std::uint32_t step = 0; step <= mib_->ObjectCount() && !resolved; ++step) {
            std::string next;
            // The last object of a module answers itself: the module has ended.
            if (!mib_->GetNextOid(at, next) || next == at) return false;
            resolved = mib_->ResolveOid(b->field, next);
            at = next;
        }
        if (!resolved) return false;
        b->name.Set(at.c_str());
    }
    return true;
}

std::int32_t GetNextRequest::Process() {
    return FillBindings();
}

#include "Aplicativos/Interfaces/Snmp/GetNextRequest.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
constexpr const char* kMibSuffix = ".mib";
constexpr std::size_t kMaxListedFiles = 4096;
}  // namespace

std::vector<std::pair<std::uint16_t, std::uint16_t>> GetNextRequest::ListModules(
    const std::string& directory) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> modules;
    const std::string blockPrefix = Mib::kBlockPrefix;
    const std::string suffix = kMibSuffix;
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    std::size_t listed = 0;
    for (; !ec && it != std::filesystem::directory_iterator() && listed < kMaxListedFiles;
         it.increment(ec), ++listed) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= blockPrefix.size() + suffix.size() ||
            name.compare(0, blockPrefix.size(), blockPrefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // "<prefix>.A.B.mib": the file must name exactly one block.
        const std::string middle =
            name.substr(blockPrefix.size(), name.size() - blockPrefix.size() - suffix.size());
        std::uint16_t a = 0;
        std::uint16_t b = 0;
        if (!ParseBlock(middle, a, b) || Mib::BlockModuleOid(a, b) + suffix != name) continue;
        modules.emplace_back(a, b);
    }
    std::sort(modules.begin(), modules.end());
    return modules;
}

bool GetNextRequest::FindModule(const std::string& directory, const std::string& rest,
                                std::uint16_t& app, std::uint16_t& block) {
    std::vector<std::uint32_t> arcs;
    if (!rest.empty() && !Mib::OidArcs(rest.substr(1), arcs)) return false;
    for (const auto& [a, b] : ListModules(directory)) {
        const std::vector<std::uint32_t> module = {a, b};
        const bool holds = arcs.size() >= 2 && arcs[0] == a && arcs[1] == b;
        if (holds || arcs < module) {
            app = a;
            block = b;
            return true;
        }
    }
    return false;
}

int GetNextRequest::Start() {
    std::uint16_t app = 0;
    std::uint16_t block = 0;
    if (!FindModule(host_.MibDirectory(), rest_, app, block)) {
        Respond(SnmpPdu::kNoSuchName);
        return kFinished;
    }
    rest_ = "." + std::to_string(app) + "." + std::to_string(block);
    return SnmpProcess::Start();
}

bool GetNextRequest::LoadMib() {
    mib_ = std::make_unique<Mib>(Mib::BlockModuleOid(app_, block_));
    return mib_->Load(host_.MibDirectory());
}

std::int32_t GetNextRequest::NextModule() {
    if (request_->pdu.bindings.Count() != 1) return SnmpPdu::kNoSuchName;
    const std::pair<std::uint16_t, std::uint16_t> current(app_, block_);
    for (const auto& m : ListModules(host_.MibDirectory())) {
        if (!(current < m)) continue;
        // A module that does not load is passed; a read that cannot be sent ends the request.
        const std::int32_t status = MoveToBlock(m.first, m.second);
        if (status != SnmpPdu::kNoSuchName) return status;
    }
    return SnmpPdu::kNoSuchName;
}

std::int32_t GetNextRequest::OnReadRefused() {
    return NextModule();
}

std::int32_t GetNextRequest::Process() {
    const auto words = static_cast<std::uint32_t>(data_.size());
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        std::string at = b->name.Text();
        bool resolved = false;
        // An instance whose field lies beyond the block's data is passed.
        for (std::uint32_t step = 0; step <= Mib::kMaxBlockWords && !resolved; ++step) {
            std::string next;
            if (!mib_->GetNextOid(at, next, words)) return NextModule();
            at = next;
            std::uint32_t offset = 0;
            resolved = mib_->ResolveOid(b->field, next) &&
                       GetFieldPointer(b->field, false, offset) == SnmpPdu::kNoError;
        }
        if (!resolved) return SnmpPdu::kNoSuchName;
        b->name.Set(at.c_str());
    }
    return FillBindings();
}

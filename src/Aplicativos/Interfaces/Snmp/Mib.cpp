#include "Aplicativos/Interfaces/Snmp/Mib.h"

#include <algorithm>
#include <charconv>

#include "Aplicativos/Interfaces/Snmp/MibField.h"
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

namespace {

const char* const kBodyKeywords[] = {"OBJECT",   "OBJECT-TYPE", "OBJECT-GROUP", "MODULE-COMPLIANCE",
                                     "SEQUENCE", nullptr};
enum BodyKeyword : std::uint16_t {
    kObjectIdentifier = 0,
    kObjectType = 1,
    kObjectGroup = 2,
    kModuleCompliance = 3,
    kSequence = 4,
};

// The arcs of a dotted numeric text; false for anything else.
bool SplitArcs(const std::string& text, std::vector<std::uint32_t>& arcs) {
    arcs.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        std::uint32_t arc = 0;
        const auto [next, error] = std::from_chars(p, end, arc);
        if (error != std::errc() || next == p) return false;
        arcs.push_back(arc);
        if (arcs.size() > Mib::kMaxObjects) return false;
        p = next;
        if (p == end) break;
        if (*p != '.' || p + 1 == end) return false;
        ++p;
    }
    return !arcs.empty();
}

std::uint32_t SaturatingAdd(std::uint32_t a, std::uint32_t b) {
    return a > Mib::kMaxBlockWords - std::min(b, Mib::kMaxBlockWords) ? Mib::kMaxBlockWords : a + b;
}

}  // namespace

Mib::Mib(const std::string& moduleOid) : moduleOid_(moduleOid) {}

Mib::~Mib() = default;

std::string Mib::BlockModuleOid(std::uint16_t app, std::uint16_t block) {
    return std::string(kBlockPrefix) + "." + std::to_string(app) + "." + std::to_string(block);
}

std::string Mib::FileName(const std::string& directory, const std::string& moduleOid) {
    return directory + moduleOid + ".mib";
}

bool Mib::IsSafeModuleOid(const std::string& moduleOid) {
    if (moduleOid.empty() || moduleOid.size() > kMaxModuleOidChars) return false;
    if (moduleOid.front() == '.' || moduleOid.find("..") != std::string::npos) return false;
    return std::all_of(moduleOid.begin(), moduleOid.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == '-';
    });
}

bool Mib::Load(const std::string& directory) {
    // The module OID becomes part of a path: it may not climb out of the directory.
    if (!IsSafeModuleOid(moduleOid_)) return false;
    if (!Open(FileName(directory, moduleOid_))) return false;
    const bool ok = Parse();
    Close();
    return ok;
}

bool Mib::LoadText(const std::string& text) {
    if (moduleOid_.size() > kMaxModuleOidChars) return false;
    OpenText(text);
    const bool ok = Parse();
    Close();
    return ok;
}

bool Mib::Parse() {
    objects_.clear();
    asnObjects_.clear();
    sorted_.clear();
    if (!ParseHeader()) return false;
    std::string name;
    std::string keyword;
    for (;;) {
        if (!ReadWord(name)) {
            if (Failed()) return false;
            break;  // the end of the file
        }
        if (name == "END") break;
        if (!ReadWord(keyword)) return false;
        switch (FindKeyword(keyword, kBodyKeywords)) {
            case kObjectIdentifier:
                if (!SkipTo('}')) return false;
                break;
            case kObjectType: {
                if (objects_.size() == kMaxObjects) return false;
                auto object = std::make_unique<MibObject>();
                if (!object->Parse(name, *this)) return false;
                objects_.push_back(std::move(object));
                break;
            }
            case kObjectGroup:
            case kModuleCompliance:
                if (!SkipTo('=') || !SkipTo('}')) return false;
                break;
            case kSequence: {
                if (asnObjects_.size() == kMaxAsnObjects) return false;
                auto asn = std::make_unique<AsnObject>();
                if (!asn->Parse(name, *this)) return false;
                asnObjects_.push_back(std::move(asn));
                break;
            }
            default:
                return false;
        }
    }
    ComputeOids();
    return true;
}

bool Mib::ParseHeader() {
    std::string word;
    if (!ReadWord(word)) return false;  // the module's name
    if (!ExpectWord("DEFINITIONS") || !ExpectWord("BEGIN") || !ExpectWord("IMPORTS")) return false;
    if (!SkipTo(';')) return false;
    if (!ReadWord(rootName_) || rootName_.size() > kMaxRootChars) return false;
    if (!ExpectWord("MODULE-IDENTITY")) return false;
    return SkipTo('}');
}

const MibObject* Mib::FindObject(const std::string& name) const {
    // A name defined twice: the later definition counts.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        if ((*it)->name == name) return it->get();
    }
    return nullptr;
}

const AsnObject* Mib::FindAsnObject(const std::string& name) const {
    for (auto it = asnObjects_.rbegin(); it != asnObjects_.rend(); ++it) {
        if ((*it)->name == name) return it->get();
    }
    return nullptr;
}

std::string Mib::OidOf(const MibObject& object, std::uint32_t depth) const {
    if (object.parent == rootName_) return moduleOid_ + "." + std::to_string(object.number);
    if (depth >= kMaxObjects) return "";
    const MibObject* parent = FindObject(object.parent);
    if (parent == nullptr || parent == &object) return "";
    const std::string base = OidOf(*parent, depth + 1);
    return base.empty() ? "" : base + "." + std::to_string(object.number);
}

void Mib::ComputeOids() {
    sorted_.clear();
    for (const auto& o : objects_) {
        o->fullOid = OidOf(*o, 0);
        if (!o->fullOid.empty()) sorted_.push_back(o.get());
    }
    for (const auto& o : objects_) {
        if (!OidArcs(o->fullOid, o->fullArcs)) o->fullArcs.clear();
    }
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const MibObject* a, const MibObject* b) {
        return a->fullArcs < b->fullArcs;
    });
}

std::uint32_t Mib::SizeOf(const MibObject& object, std::uint32_t depth) const {
    if (object.IsLeaf()) return object.value.size;
    if (object.syntax != MibObject::kEntry || depth >= kMaxDepth) return 0;
    const AsnObject* asn = FindAsnObject(object.syntaxWord);
    if (asn == nullptr) return 0;
    std::uint32_t total = 0;
    for (const AsnObject::Member& m : asn->members) {
        const MibObject* member = FindObject(m.name);
        if (member != nullptr && member != &object)
            total = SaturatingAdd(total, SizeOf(*member, depth + 1));
    }
    return total;
}

bool Mib::Resolve(SnmpVarBind& binding, const std::string& rest) const {
    return Resolve(binding.field, rest);
}

bool Mib::Resolve(SnmpFieldDescriptor& field, const std::string& rest) const {
    field = SnmpFieldDescriptor{};
    std::vector<std::uint32_t> arcs;
    if (!SplitArcs(rest, arcs)) return false;
    return ResolveArcs(field, arcs);
}

bool Mib::ResolveArcs(SnmpFieldDescriptor& field, const std::vector<std::uint32_t>& arcs) const {
    field = SnmpFieldDescriptor{};
    if (arcs.empty()) return false;
    for (const MibObject* o : sorted_) {
        if (o->parent == rootName_ && o->number == arcs[0])
            return ResolveIn(*o, arcs, 1, 0, field, 0);
    }
    return false;
}

bool Mib::ResolveOid(SnmpFieldDescriptor& field, const std::string& oid) const {
    if (oid.size() <= moduleOid_.size() + 1 || oid.compare(0, moduleOid_.size(), moduleOid_) != 0 ||
        oid[moduleOid_.size()] != '.')
        return false;
    return Resolve(field, oid.substr(moduleOid_.size() + 1));
}

bool Mib::ResolveIn(const MibObject& object, const std::vector<std::uint32_t>& arcs, std::size_t at,
                    std::uint32_t offset, SnmpFieldDescriptor& field, std::uint32_t depth) const {
    if (object.IsLeaf()) {
        field.columnOffset = offset;
        field.object = &object;
        return true;
    }
    if (object.syntax == MibObject::kTable) return ResolveTable(object, arcs, at, offset, field);
    if (object.syntax != MibObject::kEntry || depth >= kMaxDepth || at >= arcs.size()) return false;
    const AsnObject* asn = FindAsnObject(object.syntaxWord);
    if (asn == nullptr) return false;
    std::uint32_t column = offset;
    for (const AsnObject::Member& m : asn->members) {
        const MibObject* member = FindObject(m.name);
        if (member == nullptr || member == &object) return false;
        if (member->number == arcs[at])
            return ResolveIn(*member, arcs, at + 1, column, field, depth + 1);
        column = SaturatingAdd(column, SizeOf(*member));
    }
    return false;
}

bool Mib::ResolveTable(const MibObject& table, const std::vector<std::uint32_t>& arcs,
                       std::size_t at, std::uint32_t base, SnmpFieldDescriptor& field) const {
    // table.1.column.row: the entry's arc, a column and the row number.
    if (arcs.size() < at + 3) return false;
    const AsnObject* asn = FindAsnObject(table.syntaxWord);
    if (asn == nullptr) return false;
    const std::uint32_t row = arcs.back();
    if (row == 0) return false;
    std::uint32_t rowSize = 0;
    for (const AsnObject::Member& m : asn->members) {
        const MibObject* member = FindObject(m.name);
        if (member == nullptr || !member->IsLeaf()) return false;
        rowSize = SaturatingAdd(rowSize, member->value.size);
    }
    if (rowSize == 0) return false;
    std::uint32_t column = 0;
    for (const AsnObject::Member& m : asn->members) {
        const MibObject* member = FindObject(m.name);
        if (member->number == arcs[at + 1]) {
            field.columnOffset = column;
            field.rowSize = rowSize;
            field.baseOffset = base;
            field.rowIndex = row - 1;
            field.object = member;
            return true;
        }
        column = SaturatingAdd(column, member->value.size);
    }
    return false;
}

bool Mib::OidArcs(const std::string& text, std::vector<std::uint32_t>& arcs) {
    static const std::string kIso = "iso";
    if (text.compare(0, kIso.size(), kIso) == 0 &&
        (text.size() == kIso.size() || text[kIso.size()] == '.')) {
        if (text.size() == kIso.size()) {
            arcs.assign(1, 1);
            return true;
        }
        if (!SplitArcs(text.substr(kIso.size() + 1), arcs)) return false;
        arcs.insert(arcs.begin(), 1);
        return true;
    }
    return SplitArcs(text, arcs);
}

// Arc by arc, a prefix before what extends it: the order of a walk.
bool Mib::GetNextOid(const std::string& oid, std::string& next, std::uint32_t dataWords) const {
    std::vector<std::uint32_t> x;
    std::vector<std::uint32_t> module;
    if (!OidArcs(oid, x) || !OidArcs(moduleOid_, module)) return false;
    // The request relative to the module: `before` when it precedes every instance.
    bool before = false;
    std::vector<std::uint32_t> rest;
    if (x.size() > module.size() && std::equal(module.begin(), module.end(), x.begin())) {
        rest.assign(x.begin() + static_cast<std::ptrdiff_t>(module.size()), x.end());
    } else if (x <= module ||
               (x.size() < module.size() && std::equal(x.begin(), x.end(), module.begin()))) {
        before = true;
    } else {
        return false;
    }
    bool found = false;
    std::vector<std::uint32_t> best;
    const auto offer = [&](const std::vector<std::uint32_t>& candidate) {
        if (!before && !(rest < candidate)) return;
        if (!found || candidate < best) {
            best = candidate;
            found = true;
        }
    };
    for (const MibObject* o : sorted_) {
        if (!o->IsLeaf() || o->access == MibObject::kNotAccessible) continue;
        if (o->fullArcs.size() <= module.size()) continue;
        std::vector<std::uint32_t> own(
            o->fullArcs.begin() + static_cast<std::ptrdiff_t>(module.size()), o->fullArcs.end());
        SnmpFieldDescriptor field;
        if (ResolveArcs(field, own) && field.object == o && !field.IsTable()) {
            offer(own);
            continue;
        }
        // A table column: rows 1 to the rows the data holds.
        own.push_back(1);
        if (!ResolveArcs(field, own) || field.object != o || !field.IsTable()) continue;
        own.pop_back();
        const std::uint64_t rows =
            dataWords > field.baseOffset ? (dataWords - field.baseOffset) / field.rowSize : 0;
        std::uint64_t row = 1;
        if (!before && !(rest < own)) {
            // At or inside this column: the row after the one named (the column itself: row 1).
            if (rest.size() > own.size() && std::equal(own.begin(), own.end(), rest.begin()))
                row = static_cast<std::uint64_t>(rest[own.size()]) + 1;
            else if (rest != own)
                continue;  // past this column
        }
        if (row > rows) continue;
        own.push_back(static_cast<std::uint32_t>(row));
        offer(own);
    }
    if (!found) return false;
    next = moduleOid_;
    for (std::uint32_t arc : best)
        next += "." + std::to_string(arc);
    return true;
}

void Mib::BuildTrapBindings(SnmpVarBindList& bindings, const std::uint16_t* data,
                            std::uint32_t words) const {
    std::string at = moduleOid_;
    for (std::uint32_t i = 0; i <= Mib::kMaxBlockWords; ++i) {
        std::string next;
        if (!GetNextOid(at, next, data == nullptr ? 0 : words)) return;
        SnmpFieldDescriptor field;
        if (!ResolveOid(field, next)) return;
        auto binding = std::make_unique<SnmpVarBind>();
        binding->name.Set(next.c_str());
        binding->field = field;
        const std::uint32_t offset =
            field.IsTable() ? field.rowIndex * field.rowSize + field.baseOffset + field.columnOffset
                            : field.columnOffset;
        const std::uint32_t maxChars = field.object->value.size * 2;
        if (MibField::Read(*field.object, data, data == nullptr ? 0 : words, offset,
                           maxChars == 0 ? 0 : maxChars - 1,
                           binding->value) != MibField::Result::kOk)
            binding->value.SetNull();
        bindings.PushFront(std::move(binding));
        at = next;
    }
}

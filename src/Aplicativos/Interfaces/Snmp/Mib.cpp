/*
 * Parses one MIB module text into OBJECT-TYPE and SEQUENCE definitions. From these it derives each
 * object's full OID, the word offset of each object's data within its block, and a sorted list of
 * readable leaves. Resolve and ResolveOid turn an OID into a field descriptor (offset, row size,
 * row index) by searching the leaves or walking the member tree. GetNextArcs walks the leaves in
 * OID order and counts a table's rows from the data words it is given. BuildTrapBindings repeats
 * that walk over a block's data.
 */
#include "Aplicativos/Interfaces/Snmp/Mib.h"

#include <algorithm>
#include <charconv>

#include "Aplicativos/Interfaces/Snmp/MibField.h"
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

namespace {

// The order matches BodyKeyword, whose values are the indexes FindKeyword returns.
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
    // Example: "1.3.6" gives {1, 3, 6}. An empty text, "1..2", "1.", a sign, an arc beyond 32
    // bits, or more than kMaxObjects arcs gives false.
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
    // With a = kMaxBlockWords - 1 and b = 5 the result is kMaxBlockWords rather than a wrapped or
    // larger sum. The min keeps the subtraction itself from wrapping when b exceeds
    // kMaxBlockWords.
    return a > Mib::kMaxBlockWords - std::min(b, Mib::kMaxBlockWords) ? Mib::kMaxBlockWords : a + b;
}

}  // namespace

Mib::Mib(const std::string& moduleOid) : moduleOid_(moduleOid) {}

Mib::~Mib() = default;

// Example: app 3, block 7 gives kBlockPrefix followed by ".3.7".
std::string Mib::BlockModuleOid(std::uint16_t app, std::uint16_t block) {
    return std::string(kBlockPrefix) + "." + std::to_string(app) + "." + std::to_string(block);
}

// The directory is joined as it is, so it must end with its separator: module "x" in "mibs/" gives
// "mibs/x.mib".
std::string Mib::FileName(const std::string& directory, const std::string& moduleOid) {
    return directory + moduleOid + ".mib";
}

bool Mib::IsSafeModuleOid(const std::string& moduleOid) {
    if (moduleOid.empty() || moduleOid.size() > kMaxModuleOidChars) return false;
    // With only letters, digits, dots and hyphens, no leading dot and no "..", the name holds no
    // path separator and no parent step.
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
    // Every table from an earlier parse is emptied first, so a repeated or failed parse leaves no
    // objects of the previous text behind.
    refusal_.clear();
    objects_.clear();
    asnObjects_.clear();
    sorted_.clear();
    byName_.clear();
    asnByName_.clear();
    topByArc_.clear();
    members_.clear();
    leaves_.clear();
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
                // OBJECT IDENTIFIER nodes are skipped, so an object whose parent is one of them
                // gets no OID in OidOf.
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
    // Each step uses the results of the one before it. OIDs need the name index, the layout check
    // needs the top offsets, and the leaves need the sorted objects and the checked tree.
    IndexNames();
    ComputeOids();
    if (!CheckLayout()) return false;
    ComputeLeaves();
    return true;
}

void Mib::IndexNames() {
    // A name defined twice: the later definition counts.
    for (const auto& o : objects_)
        byName_[o->name] = o.get();
    for (const auto& a : asnObjects_)
        asnByName_[a->name] = a.get();
    for (const auto& a : asnObjects_) {
        std::vector<const MibObject*>& members = members_[a.get()];
        // An unknown member name is kept as null so that later positions still match the SEQUENCE;
        // the walks either skip it or stop at it.
        for (const AsnObject::Member& m : a->members)
            members.push_back(FindObject(m.name));
    }
}

const std::vector<const MibObject*>* Mib::MembersOf(const MibObject& entry) const {
    // An entry's members come from the SEQUENCE named in its syntax word; with no such SEQUENCE
    // there are no members.
    const AsnObject* asn = FindAsnObject(entry.syntaxWord);
    if (asn == nullptr) return nullptr;
    const auto it = members_.find(asn);
    return it == members_.end() ? nullptr : &it->second;
}

bool Mib::ParseHeader() {
    std::string word;
    if (!ReadWord(word)) return false;  // the module's name
    if (!ExpectWord("DEFINITIONS") || !ExpectWord("BEGIN") || !ExpectWord("IMPORTS")) return false;
    if (!SkipTo(';')) return false;
    // The word before MODULE-IDENTITY names the module's root. Objects whose parent is this root
    // are the top objects, numbered directly under the module OID.
    if (!ReadWord(rootName_) || rootName_.size() > kMaxRootChars) return false;
    if (!ExpectWord("MODULE-IDENTITY")) return false;
    return SkipTo('}');
}

const MibObject* Mib::FindObject(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const AsnObject* Mib::FindAsnObject(const std::string& name) const {
    const auto it = asnByName_.find(name);
    return it == asnByName_.end() ? nullptr : it->second;
}

std::string Mib::OidOf(const MibObject& object, std::uint32_t depth) const {
    // Example: with root r, object a { r 3 } is moduleOid.3 and b { a 2 } is moduleOid.3.2. The
    // depth limit ends longer parent loops and the self check ends a direct one, both giving an
    // empty OID.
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
        // Objects without an OID are left out of sorted_, and so out of the top objects and the
        // leaves.
        if (!o->fullOid.empty()) sorted_.push_back(o.get());
    }
    for (const auto& o : objects_) {
        if (!OidArcs(o->fullOid, o->fullArcs)) o->fullArcs.clear();
    }
    // The stable sort keeps definition order among objects with equal OIDs, which the leaves'
    // first-counts rule relies on.
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const MibObject* a, const MibObject* b) {
        return a->fullArcs < b->fullArcs;
    });
    for (const MibObject* o : sorted_) {
        // emplace keeps the first object met for an arc, which is the earliest definition among
        // duplicates.
        if (o->parent == rootName_) topByArc_.emplace(o->number, Top{o, 0});
    }
    // The top objects lie one after the other, in the order of their arcs.
    std::uint32_t offset = 0;
    // Example: top objects at arcs 1 (4 words) and 2 (3 words) start at offsets 0 and 4. A table
    // adds 0, since SizeOf gives it no size.
    for (auto& [arc, top] : topByArc_) {
        top.offset = offset;
        offset = SaturatingAdd(offset, SizeOf(*top.object));
    }
}

bool Mib::CheckLayout() {
    // The table pointer is shared by all the top objects, so a table in one of them forbids any
    // sized object in a later one.
    const MibObject* table = nullptr;
    for (const auto& [arc, top] : topByArc_) {
        if (!CheckLayoutOf(*top.object, table, 0)) return false;
    }
    return true;
}

// The objects in the order of their words: a group's members in its SEQUENCE's order, a table
// as one object (its rows are laid out by their own entry).
bool Mib::CheckLayoutOf(const MibObject& object, const MibObject*& table, std::uint32_t depth) {
    const bool isTable = object.syntax == MibObject::kTable;
    // A leaf of size 0 takes no words and may follow a table.
    if (isTable || (object.IsLeaf() && object.value.size > 0)) {
        if (table != nullptr) {
            refusal_ = "a tabela " + table->name + " ocupa o resto do bloco, e " + object.name +
                       " vem depois dela";
            return false;
        }
        if (isTable) table = &object;
        return true;
    }
    if (object.syntax != MibObject::kEntry || depth >= kMaxDepth) return true;
    const std::vector<const MibObject*>* members = MembersOf(object);
    if (members == nullptr) return true;
    for (const MibObject* member : *members) {
        if (member == nullptr || member == &object) continue;
        if (!CheckLayoutOf(*member, table, depth + 1)) return false;
    }
    return true;
}

void Mib::ComputeLeaves() {
    // Leaves are added in sorted_ order, so equal arcs are adjacent and the unique at the end
    // keeps the earliest definition.
    leaves_.clear();
    // A module OID that is not numeric leaves no leaves, and GetNextArcs then finds nothing.
    if (!OidArcs(moduleOid_, moduleArcs_)) {
        moduleArcs_.clear();
        return;
    }
    const std::size_t skip = moduleArcs_.size();
    for (const MibObject* o : sorted_) {
        if (!o->IsLeaf() || o->access == MibObject::kNotAccessible) continue;
        if (o->fullArcs.size() <= skip) continue;
        Leaf leaf;
        leaf.arcs.assign(o->fullArcs.begin() + static_cast<std::ptrdiff_t>(skip),
                         o->fullArcs.end());
        // A scalar is kept when the tree walk from its relative arcs lands on this very object,
        // and not on a table column or on another object with the same numbers.
        if (ResolveByTree(leaf.field, leaf.arcs) && leaf.field.object == o &&
            !leaf.field.IsTable()) {
            leaves_.push_back(std::move(leaf));
            continue;
        }
        // A table column: its rows are its instances.
        leaf.arcs.push_back(1);
        // Example: a column at {2, 1, 3} is tried as {2, 1, 3, 1}, which ResolveTable reads as row
        // 1 of that column. The leaf keeps the arcs without the row.
        const bool column =
            ResolveByTree(leaf.field, leaf.arcs) && leaf.field.object == o && leaf.field.IsTable();
        leaf.arcs.pop_back();
        if (column) leaves_.push_back(std::move(leaf));
    }
    // Objects with the same OID: the first one counts.
    leaves_.erase(std::unique(leaves_.begin(), leaves_.end(),
                              [](const Leaf& a, const Leaf& b) { return a.arcs == b.arcs; }),
                  leaves_.end());
}

std::uint32_t Mib::SizeOf(const MibObject& object, std::uint32_t depth) const {
    // A table is neither a leaf nor an entry, so it gets 0: its rows fill the rest of the block
    // after every sized object.
    if (object.IsLeaf()) return object.value.size;
    if (object.syntax != MibObject::kEntry || depth >= kMaxDepth) return 0;
    const std::vector<const MibObject*>* members = MembersOf(object);
    if (members == nullptr) return 0;
    std::uint32_t total = 0;
    for (const MibObject* member : *members) {
        // Null and self members add nothing; a nested entry adds its own members' sizes.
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
    // A leaf's own OID, or a table column's and a row: found among the leaves.
    const auto less = [](const Leaf& leaf, const std::vector<std::uint32_t>& a) {
        return std::lexicographical_compare(leaf.arcs.begin(), leaf.arcs.end(), a.begin(), a.end());
    };
    // leaves_ is in arc order, so a binary search finds a scalar's own OID.
    const auto it = std::lower_bound(leaves_.begin(), leaves_.end(), arcs, less);
    if (it != leaves_.end() && it->arcs == arcs && !it->field.IsTable()) {
        field = it->field;
        return true;
    }
    // A last arc other than 0 may be a row: {2, 1, 3, 5} is tried as column {2, 1, 3}, row index
    // 4.
    if (arcs.size() >= 2 && arcs.back() != 0) {
        const std::vector<std::uint32_t> column(arcs.begin(), arcs.end() - 1);
        const auto c = std::lower_bound(leaves_.begin(), leaves_.end(), column, less);
        if (c != leaves_.end() && c->arcs == column && c->field.IsTable()) {
            field = c->field;
            field.rowIndex = arcs.back() - 1;
            return true;
        }
    }
    // Anything else, such as a not-accessible object, is tried by walking the tree.
    return ResolveByTree(field, arcs);
}

bool Mib::ResolveByTree(SnmpFieldDescriptor& field, const std::vector<std::uint32_t>& arcs) const {
    field = SnmpFieldDescriptor{};
    if (arcs.empty()) return false;
    // The first arc picks a top object, whose data starts at the offset ComputeOids gave it.
    const auto top = topByArc_.find(arcs[0]);
    if (top == topByArc_.end()) return false;
    return ResolveIn(*top->second.object, arcs, 1, top->second.offset, field, 0);
}

// The OID must be the module OID, a dot and at least one more character: "moduleOid.2.1" resolves
// "2.1".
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
    const std::vector<const MibObject*>* members = MembersOf(object);
    if (members == nullptr) return false;
    std::uint32_t column = offset;
    for (const MibObject* member : *members) {
        // A null or self member ends the walk with failure, even when the wanted member comes
        // after it.
        if (member == nullptr || member == &object) return false;
        if (member->number == arcs[at])
            return ResolveIn(*member, arcs, at + 1, column, field, depth + 1);
        // Example: with members a (2 words), b (3 words) and c, c sits at offset + 5.
        column = SaturatingAdd(column, SizeOf(*member));
    }
    return false;
}

// A top table t is reached with at 1, so {t, 1, column, row} gives exactly the four arcs needed.
bool Mib::ResolveTable(const MibObject& table, const std::vector<std::uint32_t>& arcs,
                       std::size_t at, std::uint32_t base, SnmpFieldDescriptor& field) const {
    // table.1.column.row: the entry's arc, a column and the row number.
    if (arcs.size() < at + 3) return false;
    const std::vector<const MibObject*>* members = MembersOf(table);
    if (members == nullptr) return false;
    // The row is the last arc and counts from 1; row 0 names no row.
    const std::uint32_t row = arcs.back();
    if (row == 0) return false;
    std::uint32_t rowSize = 0;
    for (const MibObject* member : *members) {
        // Every entry member must be a leaf, so a row is a fixed run of words: members of 2 and 1
        // words give a row of 3.
        if (member == nullptr || !member->IsLeaf()) return false;
        rowSize = SaturatingAdd(rowSize, member->value.size);
    }
    if (rowSize == 0) return false;
    std::uint32_t column = 0;
    for (const MibObject* member : *members) {
        // Example: with those members, column 2 sits at offset 2 within each row, and row 4 gets
        // index 3.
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
    // The names the decoder gives the first arc (a single-octet OID such as net-snmp's ".1"
    // decodes as "ccitt.1").
    static const struct {
        const char* name;
        std::uint32_t arc;
    } kRoots[] = {{"iso", 1}, {"ccitt", 0}, {"joint-iso-ccitt", 2}};
    for (const auto& root : kRoots) {
        const std::size_t n = std::char_traits<char>::length(root.name);
        // The name must be followed by a dot or by nothing. So "iso.3.6" gives {1, 3, 6} and
        // "ccitt.1" gives {0, 1}, while "isotope" falls through to the numeric split and fails.
        if (text.compare(0, n, root.name) != 0 || (text.size() != n && text[n] != '.')) continue;
        if (text.size() == n) {
            arcs.assign(1, root.arc);
            return true;
        }
        if (!SplitArcs(text.substr(n + 1), arcs)) return false;
        arcs.insert(arcs.begin(), root.arc);
        return true;
    }
    return SplitArcs(text, arcs);
}

// Arc by arc, a prefix before what extends it: the order of a walk.
bool Mib::GetNextOid(const std::string& oid, std::string& next, std::uint32_t dataWords,
                     bool withinData) const {
    std::vector<std::uint32_t> x;
    std::vector<std::uint32_t> found;
    // The answer keeps the module OID's own text and appends the arcs below it, so a module
    // written with a root name keeps that name.
    if (!OidArcs(oid, x) || !GetNextArcs(x, found, dataWords, withinData)) return false;
    next = moduleOid_;
    for (std::size_t i = moduleArcs_.size(); i < found.size(); ++i)
        next += "." + std::to_string(found[i]);
    return true;
}

bool Mib::GetNextArcs(const std::vector<std::uint32_t>& x, std::vector<std::uint32_t>& next,
                      std::uint32_t dataWords, bool withinData) const {
    const std::vector<std::uint32_t>& module = moduleArcs_;
    if (module.empty() || leaves_.empty()) return false;
    // The request relative to the module: `before` when it precedes every instance.
    bool before = false;
    std::vector<std::uint32_t> rest;
    if (x.size() > module.size() && std::equal(module.begin(), module.end(), x.begin())) {
        rest.assign(x.begin() + static_cast<std::ptrdiff_t>(module.size()), x.end());
    } else if (x <= module ||
               (x.size() < module.size() && std::equal(x.begin(), x.end(), module.begin()))) {
        // x at or before the module, or a prefix of it, starts the walk at the first leaf. Any x
        // after the whole module has already returned false.
        before = true;
    } else {
        return false;
    }
    // Counts the rows that lie wholly inside the data: 20 data words, base 5 and rows of 3 give 5
    // rows. Data that ends before the table gives 0.
    const auto rowsOf = [dataWords](const SnmpFieldDescriptor& f) -> std::uint64_t {
        return dataWords > f.baseOffset ? (dataWords - f.baseOffset) / f.rowSize : 0;
    };
    // Row 0 means a scalar, answered with the leaf's own arcs; a row is appended as one more arc.
    const auto answer = [&](const Leaf& leaf, std::uint64_t row) {
        next = module;
        next.insert(next.end(), leaf.arcs.begin(), leaf.arcs.end());
        if (row != 0) next.push_back(static_cast<std::uint32_t>(row));
        return true;
    };
    auto it = leaves_.begin();
    if (!before) {
        // Finds the first leaf strictly after x; the leaf before it may be a column that x points
        // into.
        it = std::upper_bound(
            leaves_.begin(), leaves_.end(), rest,
            [](const std::vector<std::uint32_t>& r, const Leaf& leaf) { return r < leaf.arcs; });
        // At or inside a column: the row after the one named (the column itself: row 1).
        if (it != leaves_.begin()) {
            const Leaf& at = *(it - 1);
            const std::size_t n = at.arcs.size();
            if (at.field.IsTable() && rest.size() >= n &&
                std::equal(at.arcs.begin(), at.arcs.end(), rest.begin())) {
                // Example: x at column {2, 1, 3}, row 4, gives row 5 if the data holds 5 rows,
                // else the walk moves on. The 64-bit add keeps a last arc of 0xFFFFFFFF from
                // wrapping.
                const std::uint64_t row =
                    rest.size() == n ? 1 : static_cast<std::uint64_t>(rest[n]) + 1;
                if (row <= rowsOf(at.field)) return answer(at, row);
            }
        }
    }
    for (; it != leaves_.end(); ++it) {
        const SnmpFieldDescriptor& f = it->field;
        if (f.IsTable()) {
            // A column with no rows in the data is passed.
            if (rowsOf(f) >= 1) return answer(*it, 1);
            continue;
        }
        const std::uint32_t size = f.object->value.size;
        // With withinData, a scalar not wholly inside the data is passed: size 2 at offset 19 of
        // 20 words fails, since 19 is over 18. The size test keeps the subtraction from wrapping.
        if (withinData && (size > dataWords || f.columnOffset > dataWords - size)) continue;
        return answer(*it, 0);
    }
    return false;
}

void Mib::BuildTrapBindings(SnmpVarBindList& bindings, const std::uint16_t* data,
                            std::uint32_t words) const {
    // The walk starts at the module OID itself, which GetNextArcs treats as coming before every
    // instance.
    std::string at = moduleOid_;
    for (std::uint32_t i = 0; i <= Mib::kMaxBlockWords; ++i) {
        std::string next;
        // A null data pointer counts as no data words.
        if (!GetNextOid(at, next, data == nullptr ? 0 : words)) return;
        SnmpFieldDescriptor field;
        if (!ResolveOid(field, next)) return;
        auto binding = std::make_unique<SnmpVarBind>();
        binding->name.Set(next.c_str());
        binding->field = field;
        // Example: row index 1, rows of 3, table base 5 and column 2 give word 10. A scalar's
        // offset is just its column offset.
        const std::uint32_t offset =
            field.IsTable() ? field.rowIndex * field.rowSize + field.baseOffset + field.columnOffset
                            : field.columnOffset;
        // Twice the object's size less one, e.g. 7 for size 4; size 0 gives 0 instead of wrapping.
        const std::uint32_t maxChars = field.object->value.size * 2;
        // A value that cannot be read is sent as null, and the binding is still added.
        if (MibField::Read(*field.object, data, data == nullptr ? 0 : words, offset,
                           maxChars == 0 ? 0 : maxChars - 1,
                           binding->value) != MibField::Result::kOk)
            binding->value.SetNull();
        bindings.PushFront(std::move(binding));
        at = next;
    }
}

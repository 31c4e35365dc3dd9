#pragma once
// One MIB module: the description of one parameter block (or of one console event's data
// words), read from "<directory><module OID>.mib", with its objects sorted by the numbers of
// their OIDs (arc by arc, so root.2 comes before root.10).
//
//   MODULE-NAME DEFINITIONS ::= BEGIN
//   IMPORTS ... ;
//   root MODULE-IDENTITY ... ::= { ... }        -- root stands for the module OID
//   x OBJECT IDENTIFIER ::= { ... }             -- skipped
//   y OBJECT-TYPE ... ::= { root 1 }            -- see MibObject
//   Y ::= SEQUENCE { a Integer32, b DisplayString }
//   z OBJECT-GROUP / MODULE-COMPLIANCE ... ::= { ... }   -- skipped
//
// The module OID of a block is iso.3.6.1.4.1.500.1.<application id>.<block number>, of an event
// iso.3.6.1.4.1.500.2.<origin>.<code>. Any other keyword, a missing clause or a constraint
// outside the subset fails the load of the whole file.
//
// A requested OID maps to a field of the block (Resolve). The objects at the top of the module
// (root.n) lie in the block one after the other in the order of their arcs, as the members of an
// entry do: each starts after the sizes of the top objects with smaller arcs (a scalar its own
// size, a group the sizes of its members). A table's rows fill the rest of the block (a Set of a
// row past the end makes the block longer), so nothing may come after a table: a module with an
// object that takes words, or another table, after a table (at a larger top arc, or later in
// the same group) is refused, and Refusal() says which objects.
//   scalar at the top (root.n)          the sizes of the top objects before it
//   member of an entry (root.n.m)       the entry's offset and the sizes of its members before it
//   table column (root.n.1.c.k)         row k-1, the row size is the entry's size, the table's
//                                       rows start after the offset reached before the table

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/AsnObject.h"
#include "Aplicativos/Interfaces/Snmp/MibObject.h"
#include "Aplicativos/Interfaces/Snmp/MibReader.h"
#include "Aplicativos/Interfaces/Snmp/SnmpFieldDescriptor.h"

class SnmpVarBind;
class SnmpVarBindList;

class Mib : public MibReader {
public:
    static constexpr std::uint32_t kMaxModuleOidChars = 80;
    static constexpr std::uint32_t kMaxRootChars = 50;
    static constexpr std::uint32_t kMaxObjects = 1024;
    static constexpr std::uint32_t kMaxAsnObjects = 256;
    static_assert(AsnObject::kMaxMembers >= kMaxObjects, "a group may hold every object");
    // Entries inside entries are followed this deep.
    static constexpr std::uint32_t kMaxDepth = 8;
    // No block is larger.
    static constexpr std::uint32_t kMaxBlockWords = 65535;

    static constexpr const char* kBlockPrefix = "iso.3.6.1.4.1.500.1";
    static constexpr const char* kTrapPrefix = "iso.3.6.1.4.1.500.2";

    explicit Mib(const std::string& moduleOid);
    ~Mib() override;

    // The module OID of a block.
    static std::string BlockModuleOid(std::uint16_t app, std::uint16_t block);
    // The file of a module: directory + module OID + ".mib".
    static std::string FileName(const std::string& directory, const std::string& moduleOid);
    // A module OID that may name a file: letters, digits and dots only.
    static bool IsSafeModuleOid(const std::string& moduleOid);

    // Reads and parses the module's file; false when it is missing or does not parse.
    bool Load(const std::string& directory);
    // Parses a module text (tests, fuzzing).
    bool LoadText(const std::string& text);
    // Why the last load failed when its text parsed but its objects cannot be laid out in the
    // block; empty otherwise.
    const std::string& Refusal() const { return refusal_; }

    // Fills the binding's field descriptor from the OID text after the module OID and its dot
    // (for the request ...500.1.12.3.2.1.0 on module ...500.1.12.3, "2.1.0"); true when an
    // object is found.
    bool Resolve(SnmpVarBind& binding, const std::string& rest) const;
    bool Resolve(SnmpFieldDescriptor& field, const std::string& rest) const;
    // Resolves a full OID of this module.
    bool ResolveOid(SnmpFieldDescriptor& field, const std::string& oid) const;
    // The first instance of the module after `oid` in numeric OID order; false when there is
    // none. The instances are the accessible leaves: a scalar or a member of a group is its own
    // OID, a table column has one instance per row (column.k for rows k = 1.. of a block of
    // `dataWords` words). Entries and tables are never instances themselves. With
    // `withinData`, a scalar whose field lies beyond `dataWords` is passed as well. The leaves
    // are kept sorted at load, so the search is a binary one.
    bool GetNextOid(const std::string& oid, std::string& next, std::uint32_t dataWords,
                    bool withinData = false) const;
    bool GetNextArcs(const std::vector<std::uint32_t>& oid, std::vector<std::uint32_t>& next,
                     std::uint32_t dataWords, bool withinData = false) const;
    // The module OID as numbers.
    const std::vector<std::uint32_t>& ModuleArcs() const { return moduleArcs_; }
    // The numbers of a dotted OID text ("iso" stands for 1); false for anything else.
    static bool OidArcs(const std::string& text, std::vector<std::uint32_t>& arcs);

    // One binding per object of an event's module, in OID order, valued from the event's data
    // words (a text field gives at most 2 x size - 1 characters; a field beyond the data gives
    // a binding without value).
    void BuildTrapBindings(SnmpVarBindList& bindings, const std::uint16_t* data,
                           std::uint32_t words) const;

    const std::string& ModuleOid() const { return moduleOid_; }
    const std::string& RootName() const { return rootName_; }
    std::uint32_t ObjectCount() const { return static_cast<std::uint32_t>(objects_.size()); }
    // The objects that have a full OID, sorted by it.
    const std::vector<const MibObject*>& Sorted() const { return sorted_; }
    const MibObject* FindObject(const std::string& name) const;
    const AsnObject* FindAsnObject(const std::string& name) const;
    // Size in words of an object (a table counts 0: its rows end the block).
    std::uint32_t SizeOf(const MibObject& object, std::uint32_t depth = 0) const;

private:
    // An accessible leaf that a walk can answer: a scalar, or a table column whose rows are its
    // instances; its OID relative to the module and its field (row 0 for a column).
    struct Leaf {
        std::vector<std::uint32_t> arcs;
        SnmpFieldDescriptor field;
    };

    bool Parse();
    void IndexNames();
    void ComputeLeaves();
    bool ParseHeader();
    void ComputeOids();
    // False, with the reason in refusal_, when something takes words after a table.
    bool CheckLayout();
    bool CheckLayoutOf(const MibObject& object, const MibObject*& table, std::uint32_t depth);
    bool ResolveArcs(SnmpFieldDescriptor& field, const std::vector<std::uint32_t>& arcs) const;
    // The same by the tree of objects, without the leaves' index.
    bool ResolveByTree(SnmpFieldDescriptor& field, const std::vector<std::uint32_t>& arcs) const;
    // The members of an entry's SEQUENCE type, in order (null: a name without an object).
    const std::vector<const MibObject*>* MembersOf(const MibObject& entry) const;
    std::string OidOf(const MibObject& object, std::uint32_t depth) const;
    bool ResolveIn(const MibObject& object, const std::vector<std::uint32_t>& arcs, std::size_t at,
                   std::uint32_t offset, SnmpFieldDescriptor& field, std::uint32_t depth) const;
    bool ResolveTable(const MibObject& table, const std::vector<std::uint32_t>& arcs,
                      std::size_t at, std::uint32_t base, SnmpFieldDescriptor& field) const;

    std::string moduleOid_;
    std::string rootName_;
    std::string refusal_;
    std::vector<std::unique_ptr<MibObject>> objects_;
    std::vector<std::unique_ptr<AsnObject>> asnObjects_;
    std::vector<const MibObject*> sorted_;
    std::vector<std::uint32_t> moduleArcs_;
    std::unordered_map<std::string, const MibObject*> byName_;
    std::unordered_map<std::string, const AsnObject*> asnByName_;
    // The objects at the top of the module by their arc (the first in OID order), with the
    // offset in words at which each starts.
    struct Top {
        const MibObject* object = nullptr;
        std::uint32_t offset = 0;
    };
    std::map<std::uint32_t, Top> topByArc_;
    std::unordered_map<const AsnObject*, std::vector<const MibObject*>> members_;
    std::vector<Leaf> leaves_;  // sorted by arcs
};

#pragma once
// One OBJECT-TYPE of a MIB module. The clauses are taken in this fixed order, each one required
// but INDEX:
//
//   name OBJECT-TYPE
//       SYNTAX  INTEGER | Integer32 | DisplayString | <EntryType> | SEQUENCE OF <EntryType>
//               [ (min..max) | (SIZE (a..b)) | { name(n), ... } ]      -- on the same line
//       ACCESS | MAX-ACCESS  not-accessible | read-only | read-write
//       STATUS  mandatory | optional | current
//       DESCRIPTION "..."
//       [INDEX word | INDEX { word }]
//       ::= { parent number }
//
// Sizes count 16-bit words of the parameter block: INTEGER 1 word (0..65535 unless a range is
// given), Integer32 2 words (any value), DisplayString b - a words for SIZE (a..b).

#include <cstdint>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/MibReader.h"

class MibObject {
public:
    static constexpr std::uint32_t kMaxNameChars = 50;
    static constexpr std::uint32_t kMaxEnumValues = 256;
    // No single field of a block is larger.
    static constexpr std::uint32_t kMaxFieldWords = 4096;

    // Syntax kinds.
    static constexpr std::uint16_t kInteger = 2;
    static constexpr std::uint16_t kDisplayString = 4;
    static constexpr std::uint16_t kEntry = 16;
    static constexpr std::uint16_t kTable = 48;

    // Value descriptor kinds.
    static constexpr std::uint16_t kRange = 0;
    static constexpr std::uint16_t kEnumeration = 1;

    // Access.
    static constexpr std::uint16_t kNotAccessible = 0;
    static constexpr std::uint16_t kReadOnly = 1;
    static constexpr std::uint16_t kReadWrite = 2;

    struct ValueDescriptor {
        std::uint16_t kind = kRange;
        std::uint32_t size = 0;  // words
        // A range: {min, max}; an enumeration: its numbers.
        std::vector<std::int64_t> values;
    };

    // Parses the clauses after "name OBJECT-TYPE"; false when one is missing or outside the
    // subset.
    bool Parse(const std::string& objectName, MibReader& reader);

    bool IsLeaf() const { return syntax == kInteger || syntax == kDisplayString; }
    // True when an integer value lies in the range or is one of the enumerated numbers.
    bool Accepts(std::int64_t value) const;

    std::string name;
    std::string syntaxWord;
    std::uint16_t syntax = 0;
    ValueDescriptor value;
    std::uint16_t access = kNotAccessible;
    std::uint16_t status = 0;
    std::string indexName;
    std::string parent;
    std::uint32_t number = 0;
    std::string fullOid;
    std::vector<std::uint32_t> fullArcs;  // fullOid as numbers (iso is 1)

private:
    bool ParseSyntax(MibReader& reader);
    bool ParseConstraint(MibReader& reader);
};

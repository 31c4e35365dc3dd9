#pragma once
// One SEQUENCE type assignment of a MIB module, the members of a table's entry or of a group:
//
//   TypeName ::= SEQUENCE { member Type, member Type ... }
//
// The members are kept in order; their sizes come from the OBJECT-TYPEs of the same names.

#include <cstdint>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/MibReader.h"

class AsnObject {
public:
    static constexpr std::uint32_t kMaxNameChars = 50;
    // As many as a module may have objects (Mib::kMaxObjects): a group may hold them all.
    static constexpr std::uint32_t kMaxMembers = 1024;

    static constexpr std::uint16_t kInteger32 = 0;
    static constexpr std::uint16_t kDisplayString = 1;
    static constexpr std::uint16_t kOther = 0xFFFF;

    struct Member {
        std::uint16_t type = kOther;
        std::string name;
    };

    // Parses "{ member Type, ... }" after "TypeName SEQUENCE".
    bool Parse(const std::string& typeName, MibReader& reader);

    std::string name;
    std::vector<Member> members;
};

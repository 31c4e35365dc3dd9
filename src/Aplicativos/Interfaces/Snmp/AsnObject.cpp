/*
 * Reads the body of one SEQUENCE into an ordered member list, rejecting names over kMaxNameChars
 * and more than kMaxMembers members.
 */
#include "Aplicativos/Interfaces/Snmp/AsnObject.h"

namespace {
const char* const kMemberTypes[] = {"Integer32", "DisplayString", nullptr};
}

bool AsnObject::Parse(const std::string& typeName, MibReader& reader) {
    if (typeName.size() > kMaxNameChars) return false;
    name = typeName;
    members.clear();
    if (!reader.ExpectPunct('{')) return false;
    for (;;) {
        Member m;
        std::string type;
        if (!reader.ReadWord(m.name) || m.name.size() > kMaxNameChars || !reader.ReadWord(type))
            return false;
        // A type other than Integer32 or DisplayString gets FindKeyword's no-match value.
        m.type = MibReader::FindKeyword(type, kMemberTypes);
        if (members.size() == kMaxMembers) return false;
        members.push_back(m);
        const int next = reader.NextSymbol();
        if (next == ',') {
            reader.ExpectPunct(',');
            continue;
        }
        // Anything but a comma must close the list, so "{ a Integer32 b }" fails here.
        return reader.ExpectPunct('}');
    }
}

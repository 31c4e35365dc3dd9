// Feeds arbitrary text to the MIB module reader. A module it takes is then used the way requests
// use it: every object's OID (and an instance and a row below it) is resolved, the walk is
// followed from the module OID, and trap bindings are read from words made of the same input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Snmp/Mib.h"
#include "Aplicativos/Interfaces/Snmp/SnmpVarBindList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string module = "iso.3.6.1.4.1.500.1.12.3";
    Mib mib(module);
    if (!mib.LoadText(text)) return 0;
    for (const MibObject* o : mib.Sorted()) {
        SnmpFieldDescriptor f;
        mib.ResolveOid(f, o->fullOid);
        mib.ResolveOid(f, o->fullOid + ".0");
        mib.ResolveOid(f, o->fullOid + ".1.1.1");
        std::string next;
        mib.GetNextOid(o->fullOid, next);
    }
    std::string at = module;
    for (std::uint32_t i = 0; i <= mib.ObjectCount(); ++i) {
        std::string next;
        if (!mib.GetNextOid(at, next) || next == at) break;
        at = next;
    }
    std::vector<std::uint16_t> words(size / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    SnmpVarBindList bindings;
    mib.BuildTrapBindings(bindings, words.data(), static_cast<std::uint32_t>(words.size()));
    if (bindings.Count() > mib.ObjectCount() + 1) std::abort();
    return 0;
}

// Feeds arbitrary text to the MIB module reader. A module it takes is then used the way requests
// use it: every object's OID (and an instance and a row below it) is resolved, the walk is
// followed from the module OID over a block made of the same input (each step must go strictly
// forward in numeric OID order), and trap bindings are read from those words.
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
    std::vector<std::uint16_t> words(size / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto dataWords = static_cast<std::uint32_t>(words.size());
    for (const MibObject* o : mib.Sorted()) {
        SnmpFieldDescriptor f;
        mib.ResolveOid(f, o->fullOid);
        mib.ResolveOid(f, o->fullOid + ".0");
        mib.ResolveOid(f, o->fullOid + ".1.1.1");
        std::string next;
        mib.GetNextOid(o->fullOid, next, dataWords);
    }
    constexpr std::uint32_t kMaxSteps = 4096;
    std::string at = module;
    std::vector<std::uint32_t> before;
    Mib::OidArcs(at, before);
    for (std::uint32_t i = 0; i < kMaxSteps; ++i) {
        std::string next;
        if (!mib.GetNextOid(at, next, dataWords)) break;
        std::vector<std::uint32_t> arcs;
        if (!Mib::OidArcs(next, arcs) || !(before < arcs)) std::abort();
        before = arcs;
        at = next;
    }
    SnmpVarBindList bindings;
    mib.BuildTrapBindings(bindings, words.data(), static_cast<std::uint32_t>(words.size()));
    return 0;
}

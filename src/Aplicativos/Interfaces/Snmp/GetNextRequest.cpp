/*
 * Answers a GetNext by finding, for each binding, the smallest known OID greater than its own
 * among the fixed objects and the block modules, then reading that object's value. Names and
 * values are gathered aside. They are written into the bindings only when every binding has an
 * answer, so a pending block read leaves the message untouched.
 */
#include "Aplicativos/Interfaces/Snmp/GetNextRequest.h"

#include <algorithm>

namespace {

using Arcs = std::vector<std::uint32_t>;

// A block module's arcs are these followed by its application and block numbers.
const Arcs& EnterpriseArcs() {
    static const Arcs arcs = {1, 3, 6, 1, 4, 1, 500, 1};
    return arcs;
}

// The objects besides the modules', in order; the agent's own need the session.
struct Fixed {
    Arcs arcs;
    bool needsSession;
};

const std::vector<Fixed>& FixedObjects() {
    static const std::vector<Fixed> objects = {
        {{1, 3, 6, 1, 2, 1, 1, 1, 0}, false},
        {{1, 3, 6, 1, 4, 1, 500, 1, 10009, 1001, 1, 2, 0}, true},
        {{1, 3, 6, 1, 4, 1, 500, 1, 10009, 1001, 1, 3, 0}, true},
    };
    return objects;
}

bool StartsWith(const Arcs& x, const Arcs& prefix) {
    return x.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), x.begin());
}

}  // namespace

std::int32_t GetNextRequest::Process() {
    std::vector<std::string> names(bindings_.size());
    std::vector<SnmpObjectSyntax> values(bindings_.size());
    bool pending = false;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const std::int32_t status = Next(bindings_[i]->name.Text(), names[i], values[i]);
        if (status == kPending) {
            pending = true;
            continue;
        }
        // An error after a pending binding still reports kPending, because the earlier binding's
        // block may fail first and so decide the error index.
        if (status != SnmpPdu::kNoError) return pending ? kPending : Fail(status, i + 1);
    }
    if (pending) return kPending;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        bindings_[i]->name.Set(names[i].c_str());
        bindings_[i]->value = values[i];
    }
    return SnmpPdu::kNoError;
}

std::int32_t GetNextRequest::Next(const std::string& from, std::string& name,
                                  SnmpObjectSyntax& value) {
    Arcs x;
    if (!Mib::OidArcs(from, x)) return SnmpPdu::kNoSuchName;
    Arcs best;
    bool have = false;
    for (const Fixed& f : FixedObjects()) {
        if (f.needsSession && !session_) continue;
        // Keeps the smallest fixed object strictly after x, so an x equal to a fixed OID moves
        // past it.
        if (x < f.arcs && (!have || f.arcs < best)) {
            best = f.arcs;
            have = true;
        }
    }
    if (session_) {
        const auto modules = host_.BlockModules();
        for (const auto& [app, block] : *modules) {
            Arcs module = EnterpriseArcs();
            module.push_back(app);
            module.push_back(block);
            // Example: x 1.3.6.1.4.1.500.1.3.7.2 skips module 1.3.6.1.4.1.500.1.3.5 but not
            // 1.3.6.1.4.1.500.1.3.7, which x lies inside.
            if (module < x && !StartsWith(x, module)) continue;  // all of it lies before x
            // Stops at the first module that starts after the best candidate found so far.
            if (have && best < module) break;
            BlockRead* read = nullptr;
            const std::int32_t status = Need(app, block, read);
            if (status == kPending || status == SnmpPdu::kGenErr) return status;
            if (read == nullptr) continue;  // no module, or the block is refused: passed
            Arcs found;
            if (!read->mib->GetNextArcs(x, found, static_cast<std::uint32_t>(read->data.size()),
                                        true))
                continue;
            if (!have || found < best) best = found;
            have = true;
            // The first module with an instance after x gives the answer; the modules after it are
            // not consulted.
            break;
        }
    }
    if (!have) return SnmpPdu::kNoSuchName;
    name = ArcsText(best);
    return GetValue(name, value);
}

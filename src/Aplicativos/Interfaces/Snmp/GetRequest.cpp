/*
 * Fills each binding with the value of its own OID. The values are collected aside, so the
 * bindings change only when no binding is pending and none has failed.
 */
#include "Aplicativos/Interfaces/Snmp/GetRequest.h"

std::int32_t GetRequest::Process() {
    std::vector<SnmpObjectSyntax> values(bindings_.size());
    bool pending = false;
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        const std::int32_t status = GetValue(bindings_[i]->name.Text(), values[i]);
        if (status == kPending) {
            pending = true;
            continue;
        }
        // A binding before this one may still fail: its block decides first.
        if (status != SnmpPdu::kNoError) return pending ? kPending : Fail(status, i + 1);
    }
    // One pending block defers the whole answer.
    if (pending) return kPending;
    for (std::size_t i = 0; i < bindings_.size(); ++i)
        bindings_[i]->value = values[i];
    return SnmpPdu::kNoError;
}

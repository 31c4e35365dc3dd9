// Feeds arbitrary bytes to the SNMP message decoder as the contents of a received message. The
// decoder may only take the message or refuse it; a message it takes must encode again as a
// response and decode back with the same request-id, community and bindings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Snmp/SnmpMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto m = SnmpMessage::FromContents(data, static_cast<std::uint32_t>(size));
    if (m == nullptr) return 0;
    m->pdu.SetType(SnmpPdu::kGetResponse);
    m->pdu.errorStatus.Set(SnmpPdu::kGenErr);
    std::uint32_t n = 0;
    const std::uint8_t* p = nullptr;
    try {
        p = m->Encode(n);
    } catch (const BER_Error&) {
        std::abort();  // every value the decoder takes can be encoded again
    }
    if (n < 2 || p[0] != 0x30) std::abort();
    std::uint32_t header = 2;
    if (p[1] & 0x80) header += p[1] & 0x7F;
    auto back = SnmpMessage::FromContents(p + header, n - header);
    if (back == nullptr) std::abort();
    if (back->pdu.requestId.Get() != m->pdu.requestId.Get() ||
        back->community.Octets() != m->community.Octets() ||
        back->pdu.bindings.Count() != m->pdu.bindings.Count())
        std::abort();
    for (const SnmpVarBind *a = m->pdu.bindings.Head(), *b = back->pdu.bindings.Head();
         a != nullptr && b != nullptr; a = a->next.get(), b = b->next.get()) {
        if (std::string(a->name.Text()) != b->name.Text()) std::abort();
        if (a->value.HasText() != b->value.HasText()) std::abort();
        if (a->value.HasText() && a->value.Octets() != b->value.Octets()) std::abort();
    }
    return 0;
}

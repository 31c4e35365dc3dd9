#include "Aplicativos/Interfaces/Snmp/SnmpVarBind.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

SnmpVarBind::SnmpVarBind() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

SnmpVarBind::~SnmpVarBind() {
    // Unlinks the rest of the list one by one, so that a long list is not freed by recursion.
    std::unique_ptr<SnmpVarBind> rest = std::move(next);
    while (rest != nullptr)
        rest = std::move(rest->next);
}

void Encode(BER_Buffer& buffer, const SnmpVarBind& value) {
    const std::uint32_t mark = buffer.Size();
    Encode(buffer, value.value);
    Encode(buffer, value.name);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    value.EncodeTag(buffer);
}

void Decode(SnmpVarBind& value, BER_Buffer& buffer) {
    value.DecodeTag(buffer);
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.name, buffer);
    Decode(value.value, buffer);
}

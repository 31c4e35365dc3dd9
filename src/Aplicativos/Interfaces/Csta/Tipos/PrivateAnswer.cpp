/*
 * Codes the private answer CHOICE: a device list under [CONTEXT 0] or a bare integer under
 * [CONTEXT 1], both constructed. Each part is written before the length and identifier that
 * precede it on the wire.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateAnswer.h"

#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

PrivateAnswer::PrivateAnswer() : BER_Type(BER_Tag::kContext, true, kDeviceList) {}

void EncodeContents(BER_Buffer& buffer, const PrivateAnswer& value) {
    if (value.kind == PrivateAnswer::kDeviceList) {
        const std::uint32_t mark = buffer.Size();
        // Written last to first so that they read in list order.
        for (std::int32_t i = value.devices.NumeroDeItens() - 1; i >= 0; --i)
            Encode(buffer, *value.devices.Item(i));
        // E.g. for entries A and B, B is written and then A, so A reads first and this length
        // covers both.
        BER_EncodeLength(buffer, buffer.SizeSince(mark));
        BER_EncodeTag(buffer, BER_Tag::kContext, true, PrivateAnswer::kDeviceList);
    } else if (value.kind == PrivateAnswer::kValue) {
        BER_EncodeInteger(buffer, value.value);
        BER_EncodeTag(buffer, BER_Tag::kContext, true, PrivateAnswer::kValue);
    }
}

void DecodeContents(PrivateAnswer& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    if (number == PrivateAnswer::kDeviceList) {
        BER_SequenceReader reader;
        reader.Begin(buffer);
        while (!reader.AtEnd()) {
            auto entry = std::make_unique<PrivateDeviceEntry>();
            Decode(*entry, buffer);
            // Entries are appended to those already held; the unique_ptr frees an entry whose
            // decode throws.
            value.AddDevice(entry.release());
        }
        // The kind is set only once the whole list is read.
        value.kind = PrivateAnswer::kDeviceList;
    } else if (number == PrivateAnswer::kValue) {
        BER_DecodeInteger(value.value, buffer);
        value.kind = PrivateAnswer::kValue;
    } else {
        csta::RejectBadlyStructured();
    }
}

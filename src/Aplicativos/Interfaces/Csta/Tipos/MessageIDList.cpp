/*
 * Decodes a SEQUENCE OF OCTET STRING into the list, one owned item per element.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/MessageIDList.h"

#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

MessageIDList::MessageIDList() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void DecodeContents(MessageIDList& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    while (!reader.AtEnd()) {
        // The unique_ptr frees the item if its identifier check or decode throws. Decoded items
        // are appended after any already in the list, and an empty SEQUENCE adds none.
        auto item = std::make_unique<BER_OctetString>();
        csta::DecodeOwnTag(*item, buffer);
        Decode(item->value, buffer);
        value.items.AdicionarItem(item.release());
    }
}

void Decode(MessageIDList& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}

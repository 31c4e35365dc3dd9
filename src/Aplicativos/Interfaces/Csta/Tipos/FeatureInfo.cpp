/*
 * Decodes FeatureInfo by taking the number of whatever tag comes first as choice, then reading
 * ConnectionID contents straight after it.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/FeatureInfo.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

FeatureInfo::FeatureInfo() : BER_Type(BER_Tag::kContext, true, 0) {}

void Decode(FeatureInfo& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    value.choice = tag.number;
    DecodeContents(value.connection, buffer);
}

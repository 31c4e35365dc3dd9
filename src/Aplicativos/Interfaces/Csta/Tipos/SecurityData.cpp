/*
 * Encodes and decodes the contents of the security element. Only a UTCTime is written or kept, and
 * the caller supplies the outer tag.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/SecurityData.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

SecurityData::SecurityData() : BER_Type(BER_Tag::kContext, true, 0) {
    // kNoYear marks the timestamp as absent until a UTCTime is decoded into it.
    timestamp.tm_year = kNoYear;
}

void EncodeContents(BER_Buffer& buffer, const SecurityData& value) {
    // The mark makes the length cover only what this call prepends, which is zero octets when no
    // timestamp is set.
    const std::uint32_t mark = buffer.Size();
    if (value.IsSet()) BER_EncodeUTCTime(buffer, value.timestamp);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void DecodeContents(SecurityData& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    while (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, buffer);
        // Other elements are skipped. If a second UTCTime appears, it overwrites the first.
        if (tag.Is(BER_Tag::kUniversal, false, kBerUTCTime)) {
            BER_DecodeTag(tag, buffer);
            BER_DecodeUTCTime(value.timestamp, buffer);
        } else {
            BER_SkipElement(buffer);
        }
    }
}

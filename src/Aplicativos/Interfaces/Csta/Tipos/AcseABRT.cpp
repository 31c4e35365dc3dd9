/*
 * Writes and reads the abort. Encode puts the 16-bit source under primitive [0] inside
 * [APPLICATION 4]. Decode reads the source only when the first element's tag number is 0.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"

namespace {
constexpr std::uint32_t kApplicationNumber = 4;
constexpr std::uint32_t kSourceTag = 0;
}  // namespace

void Encode(BER_Buffer& buffer, const AcseABRT& value) {
    const std::uint32_t mark = buffer.Size();
    BER_EncodeInteger16(buffer, value.source);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, kSourceTag);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, BER_Tag::kApplication, true, kApplicationNumber);
}

void Decode(AcseABRT& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader abrt;
    abrt.Begin(buffer);
    // An empty abort, or one whose first tag number is not 0, keeps the default source,
    // kServiceProvider.
    if (abrt.AtEnd()) return;
    BER_DecodeTag(tag, buffer);
    if (tag.number == kSourceTag) BER_DecodeInteger16(value.source, buffer);
}

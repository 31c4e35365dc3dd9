/*
 * Decodes the send-tones sequence in order: connection, IA5String characters, the optional
 * context-tagged durations, then the common tail.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaSendDtmfTonesParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

void CstaSendDtmfTonesParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    ::Decode(connection, b);
    csta::ExpectTag(b, BER_Tag::kUniversal, false, kBerIA5String);
    BER_DecodeString(characters, b);
    // Tries [0] and then [1], once each. At n = 0 a [1] tag is skipped without being consumed, so
    // an argument with only [1] still fills pauseDuration at n = 1.
    for (std::uint32_t n = 0; n <= 1 && !reader.AtEnd(); ++n) {
        BER_Tag tag;
        BER_PeekTag(tag, b);
        if (!tag.Is(BER_Tag::kContext, false, n)) continue;
        BER_DecodeTag(tag, b);
        ::Decode(n == 0 ? toneDuration : pauseDuration, b);
    }
    tail.Decode(reader, b);
}

#include "Aplicativos/Interfaces/Csta/Serv/CstaEscapeParam.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

void CstaEscapeParam::Decode(BER_Buffer& b) {
    csta::ExpectSequence(b);
    BER_SequenceReader reader;
    reader.Begin(b);
    if (reader.AtEnd()) csta::RejectBadlyStructured();
    BER_Tag tag;
    BER_PeekTag(tag, b);
    if (tag.number == 0 && tag.cls == BER_Tag::kContext) {
        csta::ExpectTag(b, BER_Tag::kContext, true, 0);
        DecodeContents(security, b);
    }
    if (reader.AtEnd()) csta::RejectBadlyStructured();
    // The private data's own reader starts at a length: what is left of the argument is handed
    // to it behind the length of those octets.
    const std::uint32_t rest = b.Remaining();
    const std::uint8_t* octets = b.Take(rest);
    BER_Buffer wrapped;
    wrapped.PutBytes(octets, rest);
    BER_EncodeLength(wrapped, rest);
    BER_Buffer contents(wrapped.Data(), wrapped.Size());
    DecodeContents(privateData, contents);
}

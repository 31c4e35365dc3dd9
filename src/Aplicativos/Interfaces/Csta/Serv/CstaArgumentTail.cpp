/*
 * Decodes the optional elements that end many CSTA arguments. Decode peeks each identifier and
 * takes the first branch whose allowed bit and tag both match. It reads that element into its
 * member and rejects any element no branch accepts. The csta helpers check and read a SEQUENCE
 * identifier and cut OCTET STRING text at its first NUL.
 */
#include "Aplicativos/Interfaces/Csta/Serv/CstaArgumentTail.h"

#include <cstring>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

// A universal, primitive ENUMERATED identifier, so TagMatches accepts a plain ENUMERATED element
// in the tail.
CstaArgumentEnumerated::CstaArgumentEnumerated()
    : CstaEnumerated(BER_Tag::kUniversal, kBerEnumerated) {}

namespace csta {

bool NextIsSequence(BER_Buffer& buffer) {
    BER_Tag tag;
    // The tag is only peeked, so the buffer still starts at this identifier for whichever decoder
    // the caller picks.
    BER_PeekTag(tag, buffer);
    return tag.Is(BER_Tag::kUniversal, true, kBerSequence);
}

void ExpectSequence(BER_Buffer& buffer) {
    ExpectTag(buffer, BER_Tag::kUniversal, true, kBerSequence);
}

std::string TextOf(const BER_OctetStringValue& value) {
    const char* text = value.Text();
    // strnlen stops at the value's length even without a NUL, and at an earlier NUL otherwise: a
    // 5-byte value "ab\0cd" gives "ab".
    return std::string(text, ::strnlen(text, value.Length()));
}

}  // namespace csta

void CstaArgumentTail::Decode(BER_SequenceReader& reader, BER_Buffer& b) {
    // CommonArguments is tested first and needs no bit, so even a tail built with 0 accepts it. A
    // repeated [2] or text element is read again, and its later value replaces correlator.
    while (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, b);
        if (extensions.TagMatches(tag)) {
            ::Decode(extensions, b);
        } else if ((allowed_ & kMedia) != 0 && media.TagMatches(tag)) {
            ::Decode(media, b);
        } else if ((allowed_ & kEnumerated) != 0 && enumerated.TagMatches(tag)) {
            ::Decode(enumerated, b);
        } else if ((allowed_ & kText) != 0 && tag.Is(BER_Tag::kUniversal, false, kBerOctetString)) {
            // The peeked identifier is consumed here before the octet string value is read.
            BER_DecodeTag(tag, b);
            BER_OctetStringValue text;
            ::Decode(text, b);
            correlator = csta::TextOf(text);
            correlatorSet = true;
        } else if (tag.cls == BER_Tag::kContext && !tag.constructed &&
                   ((tag.number == 0 && (allowed_ & kOctets0) != 0) ||
                    (tag.number == 1 && (allowed_ & kOctets1) != 0) ||
                    (tag.number == 2 && (allowed_ & kCorrelator) != 0))) {
            BER_DecodeTag(tag, b);
            if (tag.number == 0) {
                ::Decode(octets0, b);
            } else if (tag.number == 1) {
                ::Decode(octets1, b);
            } else {
                BER_OctetStringValue text;
                ::Decode(text, b);
                correlator = csta::TextOf(text);
                correlatorSet = true;
            }
        } else {
            // Any other identifier ends decoding as a badly structured argument.
            csta::RejectBadlyStructured();
        }
    }
}

/*
 * Encodes the association answer back to front. Each call places its octets before those already
 * written, so the elements are written from the authentication value up to protocol-version. Each
 * constructed wrapper then takes as its length the size written since its mark.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARE.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"

namespace {

constexpr std::uint32_t kApplicationNumber = 1;
constexpr std::uint32_t kProtocolVersionTag = 0;
constexpr std::uint32_t kApplicationContextTag = 1;
constexpr std::uint32_t kResultTag = 2;
constexpr std::uint32_t kDiagnosticTag = 3;
constexpr std::uint32_t kServiceUserTag = 1;
constexpr std::uint32_t kRespondingAuthenticationTag = 10;
constexpr std::uint32_t kExternalTag = 2;
constexpr std::uint16_t kRespondingAssociationType = 65535;

// Closes a constructed element over everything written since mark, nested elements included.
void WrapConstructed(BER_Buffer& buffer, std::uint32_t mark, std::uint8_t cls,
                     std::uint32_t number) {
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, cls, true, number);
}

// A whole INTEGER as the contents of a primitive [number].
void EncodeIntegerInPrimitive(BER_Buffer& buffer, std::uint8_t v, std::uint32_t number) {
    // Example with v = 0 and number 2: the octets come out 82 03 02 01 00, where the outer length
    // 3 covers the whole inner INTEGER element.
    const std::uint32_t mark = buffer.Size();
    BER_EncodeInteger(buffer, v);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerInteger);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
    BER_EncodeTag(buffer, BER_Tag::kContext, false, number);
}

}  // namespace

void Encode(BER_Buffer& buffer, const AcseAARE& value) {
    const std::uint32_t start = buffer.Size();

    // responding-authentication-value
    const std::uint32_t authentication = buffer.Size();
    BER_EncodeInteger16(buffer, kRespondingAssociationType);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerInteger);
    const std::uint32_t sequenceContents = buffer.SizeSince(authentication);
    BER_EncodeLength(buffer, sequenceContents);
    BER_EncodeSequenceTag(buffer);
    // The [0]'s length is the SEQUENCE's contents length + 2, as clients expect.
    BER_EncodeLength(buffer, sequenceContents + 2);
    BER_EncodeTag(buffer, BER_Tag::kContext, true, 0);
    // Example: the INTEGER element is 5 octets, so the SEQUENCE is 7 and [0] is 9. The [2] wrapper
    // therefore gets length 9, and the [10] wrapper, with 11 octets since the mark, gets length
    // 11.
    WrapConstructed(buffer, authentication, BER_Tag::kContext, kExternalTag);
    WrapConstructed(buffer, authentication, BER_Tag::kContext, kRespondingAuthenticationTag);

    // acse-service-user diagnostic: [3] primitive holding [1] primitive holding an INTEGER
    const std::uint32_t diagnostic = buffer.Size();
    EncodeIntegerInPrimitive(buffer, value.diagnostic, kServiceUserTag);
    // The [3] length covers the whole [1] element just written, which is 5 octets.
    BER_EncodeLength(buffer, buffer.SizeSince(diagnostic));
    BER_EncodeTag(buffer, BER_Tag::kContext, false, kDiagnosticTag);

    // The result is written after the diagnostic so that it precedes it in the output.
    EncodeIntegerInPrimitive(buffer, value.result, kResultTag);

    const std::uint32_t context = buffer.Size();
    BER_ObjectIdentifier oid;
    oid.Set(AcseAARE::kApplicationContext);
    Encode(buffer, oid);
    WrapConstructed(buffer, context, BER_Tag::kContext, kApplicationContextTag);

    // The bit string has only bit 0 set, and the [0] identifier has no length of its own, so it
    // tags the bit string's encoding directly.
    const bool version[1] = {true};
    BER_BitStringValue protocolVersion;
    protocolVersion.Set(version, 1);
    Encode(buffer, protocolVersion);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, kProtocolVersionTag);

    // The length is measured from start, so any octets already in the buffer before this call stay
    // outside the APPLICATION element.
    WrapConstructed(buffer, start, BER_Tag::kApplication, kApplicationNumber);
}

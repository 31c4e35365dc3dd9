/*
 * Decodes the voice-unit play position from its CHOICE tag. Alternative 0 gives a fixed mode with
 * a zero offset, and alternative 1 gives the relative mode with the decoded offset.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/VoicePosition.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

VoicePosition::VoicePosition() : BER_Type(BER_Tag::kContext, false, 0) {}

void Decode(VoicePosition& value, BER_Buffer& buffer) {
    const std::uint32_t number = csta::DecodeChoiceTag(value, buffer);
    std::int32_t v;
    if (number == 0) {
        BER_DecodeInteger(v, buffer);
        // The decoded integer itself becomes the mode, and any earlier offset is reset to zero.
        value.mode = static_cast<std::uint32_t>(v);
        value.offset = 0;
    } else if (number == 1) {
        BER_DecodeInteger(v, buffer);
        // A relative position always takes mode 2. For example, [1] with value -3 gives mode 2 and
        // offset -3.
        value.mode = VoicePosition::kRelative;
        value.offset = v;
    } else {
        csta::RejectBadlyStructured();
    }
}

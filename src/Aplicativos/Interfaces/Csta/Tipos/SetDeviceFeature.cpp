/*
 * Decodes a set-feature CHOICE by dispatching on the context tag number to the decoder for that
 * alternative's contents. The chosen number is stored in both number and choice.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/SetDeviceFeature.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

SetDeviceFeature::SetDeviceFeature() : BER_Type(BER_Tag::kContext, false, 0) {}

void Decode(SetDeviceFeature& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // Any non-context class is refused before the number is examined.
    if (tag.cls != BER_Tag::kContext) csta::RejectBadlyStructured();
    switch (tag.number) {
        case SetDeviceFeature::kForward:
            DecodeContents(value.forward, buffer);
            break;
        case SetDeviceFeature::kAgent:
            DecodeContents(value.agent, buffer);
            break;
        case SetDeviceFeature::kNumber:
            BER_DecodeInteger16(value.value, buffer);
            break;
        // The boolean alternatives. Any nonzero boolean octet sets flag.
        case 0:
        case 1:
        case 4:
        case 5:
        case 6:
        case 7: {
            BER_Boolean flag;
            DecodeContents(flag, buffer);
            value.flag = flag.Get() != 0;
            break;
        }
        // Numbers 9 and above fall here, so choice is never set to one of them.
        default:
            csta::RejectBadlyStructured();
    }
    // These are reached only after the contents decode, because a rejection throws and leaves both
    // fields as they were.
    value.number = tag.number;
    value.choice = tag.number;
}

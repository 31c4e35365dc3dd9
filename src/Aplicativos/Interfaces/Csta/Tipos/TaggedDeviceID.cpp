/*
 * Encodes and decodes device identifiers carried under their own APPLICATION tag. Encode writes
 * exactly one inner context element, then a length and the outer tag. Decode checks the outer tag
 * and then reads one inner element into the device or into one of the two NULL marks. Any
 * unexpected tag is refused through the resource-limitation rejection.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/TaggedDeviceID.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

TaggedDeviceID::TaggedDeviceID(std::uint32_t applicationNumber)
    : BER_Type(BER_Tag::kApplication, true, applicationNumber) {}

void EncodeContents(BER_Buffer& buffer, const TaggedDeviceID& value) {
    const std::uint32_t mark = buffer.Size();
    // The order of precedence is device number, then digits, then not required. When no number or
    // digits are set and notKnown is true, or neither mark is set, the result is not known.
    if (value.device.deviceNumber != DeviceID::kNoNumber) {
        BER_EncodeInteger16(buffer, value.device.deviceNumber);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, DeviceID::kDeviceNumber);
    } else if (value.device.text.IsSet()) {
        Encode(buffer, value.device.text);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, DeviceID::kDialingNumber);
    } else if (value.notRequired && !value.notKnown) {
        BER_EncodeNull(buffer);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, TaggedDeviceID::kNotRequired);
    } else {
        BER_EncodeNull(buffer);
        BER_EncodeTag(buffer, BER_Tag::kContext, false, TaggedDeviceID::kNotKnown);
    }
    // This length covers only the inner element; Encode adds the outer identifier.
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const TaggedDeviceID& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(TaggedDeviceID& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    BER_Tag tag;
    // Only the first inner element is read here, and nothing after it is examined.
    BER_DecodeTag(tag, buffer);
    // A constructed inner element, or one of a class other than context, is refused before its
    // number is examined.
    if (tag.cls != BER_Tag::kContext || tag.constructed) csta::RejectResourceLimitation();
    switch (tag.number) {
        case DeviceID::kDialingNumber:
            Decode(value.device.text, buffer);
            break;
        case DeviceID::kDeviceNumber:
            BER_DecodeInteger16(value.device.deviceNumber, buffer);
            // 0xFFFF is the mark of "no device number", never a device.
            if (value.device.deviceNumber == DeviceID::kNoNumber) csta::RejectResourceLimitation();
            break;
        case TaggedDeviceID::kNotKnown:
            BER_DecodeNull(buffer);
            // The marks are only ever set here, never cleared. A value reused across decodes keeps
            // any mark set earlier.
            value.notKnown = true;
            break;
        case TaggedDeviceID::kNotRequired:
            BER_DecodeNull(buffer);
            value.notRequired = true;
            break;
        default:
            csta::RejectResourceLimitation();
    }
}

void Decode(TaggedDeviceID& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // TagMatches compares against the APPLICATION number given at construction, for example 3 for
    // a SubjectDeviceID.
    if (!value.TagMatches(tag)) csta::RejectResourceLimitation();
    DecodeContents(value, buffer);
}

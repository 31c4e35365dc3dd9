/*
 * Codes one device entry of the private answer, a SEQUENCE whose four elements are all required
 * and fixed in order. Encoding writes them last to first into the backward buffer (number, flag,
 * name, type), so they read type, name, flag, number. Decoding checks each identifier in that read
 * order.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateDeviceEntry.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

PrivateDeviceEntry::PrivateDeviceEntry() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void EncodeContents(BER_Buffer& buffer, const PrivateDeviceEntry& value) {
    const std::uint32_t mark = buffer.Size();
    BER_EncodeInteger(buffer, value.deviceNumber);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerInteger);
    BER_Boolean flag;
    flag.Set(value.flag ? 1 : 0);
    Encode(buffer, flag);
    Encode(buffer, value.name);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerIA5String);
    // The type is written as a 16-bit integer, so kNoType goes out as 255 and larger values are
    // cut to their low 16 bits.
    BER_EncodeInteger16(buffer, static_cast<std::uint16_t>(value.deviceType));
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerEnumerated);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const PrivateDeviceEntry& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(PrivateDeviceEntry& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    auto next = [&](std::uint32_t number) {
        // Rejects when no element is left, then requires a universal primitive identifier of the
        // given number.
        if (reader.AtEnd()) csta::RejectBadlyStructured();
        csta::ExpectTag(buffer, BER_Tag::kUniversal, false, number);
    };
    next(kBerEnumerated);
    std::uint16_t type;
    BER_DecodeInteger16(type, buffer);
    value.deviceType = type;
    next(kBerIA5String);
    Decode(value.name, buffer);
    next(kBerBoolean);
    BER_Boolean flag;
    DecodeContents(flag, buffer);
    value.flag = flag.Get() != 0;
    next(kBerInteger);
    BER_DecodeInteger(value.deviceNumber, buffer);
    // A fifth element throws general problem 2.
    if (!reader.AtEnd()) csta::RejectBadlyStructured();
}

void Decode(PrivateDeviceEntry& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}

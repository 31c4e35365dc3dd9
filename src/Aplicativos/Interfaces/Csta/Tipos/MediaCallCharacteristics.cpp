/*
 * Encodes and decodes the SEQUENCE of a media class and an optional stream identifier. The encoder
 * writes backwards into the buffer: contents first, then length, then identifier, so the element
 * written last reads first.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

MediaCallCharacteristics::MediaCallCharacteristics()
    : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

void EncodeContents(BER_Buffer& buffer, const MediaCallCharacteristics& value) {
    const std::uint32_t mark = buffer.Size();
    // Written before the media class so that on the wire it follows it; left out when not set.
    if (value.mediaStreamID.IsSet()) Encode(buffer, value.mediaStreamID);
    Encode(buffer, value.mediaClass);
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const MediaCallCharacteristics& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(MediaCallCharacteristics& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    Decode(value.mediaClass, buffer);
    // The stream identifier is read only when contents remain after the media class.
    if (!reader.AtEnd()) {
        csta::DecodeOwnTag(value.mediaStreamID, buffer);
        Decode(value.mediaStreamID.value, buffer);
    }
}

void Decode(MediaCallCharacteristics& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}

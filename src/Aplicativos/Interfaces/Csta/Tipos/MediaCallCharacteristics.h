#pragma once
// SEQUENCE { mediaClass MediaClass, mediaStreamID OCTET STRING OPTIONAL }.

#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaClass.h"

class MediaCallCharacteristics : public BER_Type {
public:
    MediaCallCharacteristics();

    // Present when the first media flag or the stream identifier is set.
    bool IsSet() const { return mediaClass.flags[0] || mediaStreamID.IsSet(); }

    MediaClass mediaClass;
    BER_OctetString mediaStreamID;
};

void EncodeContents(BER_Buffer& buffer, const MediaCallCharacteristics& value);
void Encode(BER_Buffer& buffer, const MediaCallCharacteristics& value);
void DecodeContents(MediaCallCharacteristics& value, BER_Buffer& buffer);
// Another identifier, of the value or of an element, throws general problem 2.
void Decode(MediaCallCharacteristics& value, BER_Buffer& buffer);

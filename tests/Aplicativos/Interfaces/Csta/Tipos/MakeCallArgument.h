#pragma once
// The make-call argument as a service decodes it, built from the CSTA types, for the fuzz target
// and the benchmark:
//   SEQUENCE { callingDevice DeviceID, calledDirectoryNumber CalledDeviceID,
//              MediaCallCharacteristics OPTIONAL, [0] OCTET STRING OPTIONAL,
//              [1] OCTET STRING OPTIONAL, [2] OCTET STRING text OPTIONAL,
//              CommonArguments OPTIONAL }
// An element the argument does not define throws general problem 2.

#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"

struct MakeCallArgument {
    DeviceID callingDevice;
    CalledDeviceID calledDevice;
    MediaCallCharacteristics media;
    BER_OctetStringValue octets0;
    BER_OctetStringValue octets1;
    BER_OctetStringValue correlator;
    CommonArguments extensions;
};

inline void DecodeMakeCallArgument(MakeCallArgument& a, BER_Buffer& b) {
    csta::ExpectTag(b, BER_Tag::kUniversal, true, kBerSequence);
    BER_SequenceReader reader;
    reader.Begin(b);
    Decode(a.callingDevice, b);
    Decode(a.calledDevice, b);
    while (!reader.AtEnd()) {
        BER_Tag tag;
        BER_PeekTag(tag, b);
        if (a.media.TagMatches(tag)) {
            Decode(a.media, b);
        } else if (a.extensions.TagMatches(tag)) {
            Decode(a.extensions, b);
        } else if (tag.cls == BER_Tag::kContext && !tag.constructed && tag.number <= 2) {
            BER_DecodeTag(tag, b);
            Decode(tag.number == 0 ? a.octets0 : tag.number == 1 ? a.octets1 : a.correlator, b);
        } else {
            csta::RejectBadlyStructured();
        }
    }
}

inline void EncodeMakeCallArgument(BER_Buffer& b, const MakeCallArgument& a) {
    const std::uint32_t mark = b.Size();
    if (a.extensions.IsSet()) Encode(b, a.extensions);
    if (a.correlator.IsSet()) {
        Encode(b, a.correlator);
        BER_EncodeTag(b, BER_Tag::kContext, false, 2);
    }
    if (a.media.IsSet()) Encode(b, a.media);
    Encode(b, a.calledDevice);
    Encode(b, a.callingDevice);
    BER_EncodeLength(b, b.SizeSince(mark));
    BER_EncodeSequenceTag(b);
}

#pragma once
// The optional elements that end the SEQUENCE of many CSTA arguments, recognised one at a time
// by their identifier until the SEQUENCE ends; an element the argument does not allow is a
// badly structured argument (general problem 2):
//
//   ENUMERATED                          kEnumerated (allocation)
//   SEQUENCE  MediaCallCharacteristics  kMedia
//   [0] OCTET STRING, primitive         kOctets0
//   [1] OCTET STRING, primitive         kOctets1
//   [2] OCTET STRING, primitive, text   kCorrelator (kept up to its first NUL)
//   OCTET STRING, text                  kText (the divert argument's correlator)
//   [APPLICATION 30] CommonArguments    always allowed

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Buffer.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEnumerated.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"

// An ENUMERATED element of an argument.
class CstaArgumentEnumerated : public CstaEnumerated {
public:
    CstaArgumentEnumerated();
};

class CstaArgumentTail {
public:
    static constexpr unsigned kEnumerated = 1;
    static constexpr unsigned kMedia = 2;
    static constexpr unsigned kOctets0 = 4;
    static constexpr unsigned kOctets1 = 8;
    static constexpr unsigned kCorrelator = 16;
    static constexpr unsigned kText = 32;

    explicit CstaArgumentTail(unsigned allowed) : allowed_(allowed) {}

    // Reads elements until the reader's SEQUENCE ends.
    void Decode(BER_SequenceReader& reader, BER_Buffer& buffer);

    bool HasCorrelator() const { return correlatorSet; }

    CstaArgumentEnumerated enumerated;
    MediaCallCharacteristics media;
    BER_OctetStringValue octets0;
    BER_OctetStringValue octets1;
    std::string correlator;
    bool correlatorSet = false;
    CommonArguments extensions;

private:
    unsigned allowed_;
};

namespace csta {
// True when the next element is a SEQUENCE.
bool NextIsSequence(BER_Buffer& buffer);
// Reads a SEQUENCE identifier (general problem 2 for another one).
void ExpectSequence(BER_Buffer& buffer);
// The text of an OCTET STRING value up to its first NUL.
std::string TextOf(const BER_OctetStringValue& value);
}  // namespace csta

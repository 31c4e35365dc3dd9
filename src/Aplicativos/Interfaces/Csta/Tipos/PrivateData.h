#pragma once
// The console's private data, carried in the privateData element ([CONTEXT 1]) of
// CommonArguments:
//   SEQUENCE {
//     manufacturer OBJECT IDENTIFIER   -- iso.3.6.1.4.1.<PrivateEnterprise::Arc()>
//     [CONTEXT 8] { PrivateChoice } }
// Private data of another manufacturer, or of another shape, is skipped without error.

#include "Aplicativos/Interfaces/Csta/Ber/BER_ObjectIdentifier.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateChoice.h"

class PrivateData : public BER_Type {
public:
    static constexpr std::uint32_t kDataTag = 8;

    // The manufacturer is the configured one.
    PrivateData();

    bool IsSet() const { return choice.Chosen() != PrivateChoice::kNone; }

    BER_ObjectIdentifier manufacturer;
    PrivateChoice choice;
};

// The whole SEQUENCE, identifier included (the owner adds the privateData wrapper). Throws
// general problem 2 when no alternative is chosen.
void EncodeContents(BER_Buffer& buffer, const PrivateData& value);
// From the privateData element's length on: a structural error in private data of the configured
// manufacturer throws general problem 2; anything else is read and dropped.
void DecodeContents(PrivateData& value, BER_Buffer& buffer);

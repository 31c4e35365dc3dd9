#pragma once
// [APPLICATION 30] SEQUENCE {
//   security    [0] SecurityData OPTIONAL   -- written when its timestamp is set
//   privateData [1] PrivateData  OPTIONAL   -- written when an alternative is chosen }

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateData.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SecurityData.h"

class CommonArguments : public BER_Type {
public:
    static constexpr std::uint32_t kApplicationNumber = 30;
    static constexpr std::uint32_t kSecurityTag = 0;
    static constexpr std::uint32_t kPrivateDataTag = 1;

    CommonArguments();

    bool IsSet() const { return security.IsSet() || privateData.IsSet(); }

    SecurityData security;
    PrivateData privateData;
};

void EncodeContents(BER_Buffer& buffer, const CommonArguments& value);
void Encode(BER_Buffer& buffer, const CommonArguments& value);
// A second element other than [1] throws general problem 2.
void DecodeContents(CommonArguments& value, BER_Buffer& buffer);
// Another identifier throws general problem 2.
void Decode(CommonArguments& value, BER_Buffer& buffer);

#pragma once
// The device identifiers that event reports and arguments carry under an APPLICATION tag of
// their own (calling, called, subject, redirection): one inner element, the first that applies
//   [1] INTEGER   device number
//   [0] IA5String dialling digits
//   [7] NULL      not known
//   [8] NULL      not required
// (the device number comes before the digits here, unlike a bare DeviceID).

#include <cstdint>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"

class TaggedDeviceID : public BER_Type {
public:
    static constexpr std::uint32_t kNotKnown = 7;
    static constexpr std::uint32_t kNotRequired = 8;

    // [APPLICATION applicationNumber] constructed.
    explicit TaggedDeviceID(std::uint32_t applicationNumber);

    bool IsSet() const { return device.IsSet(); }
    // Sets the digits and clears the two NULL marks.
    void SetDialingNumber(const char* text) {
        device.SetText(text);
        notKnown = false;
        notRequired = false;
    }

    DeviceID device;
    bool notKnown = false;
    bool notRequired = false;
};

// With none of its parts set the value is written as not known.
void EncodeContents(BER_Buffer& buffer, const TaggedDeviceID& value);
void Encode(BER_Buffer& buffer, const TaggedDeviceID& value);
// An inner element other than [0], [1], [7], [8] throws invoke problem 3.
void DecodeContents(TaggedDeviceID& value, BER_Buffer& buffer);
// Another outer identifier throws invoke problem 3.
void Decode(TaggedDeviceID& value, BER_Buffer& buffer);

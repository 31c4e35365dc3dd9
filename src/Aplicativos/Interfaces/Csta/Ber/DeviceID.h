#pragma once
// The CSTA device identifier: a CHOICE of the dialling digits ([CONTEXT 0] IA5String) and the
// exchange's device number ([CONTEXT 1] INTEGER, 16 bits). Encoding prefers the digits.

#include <cstdint>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BER_IA5StringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Type.h"

class DeviceID : public BER_Type {
public:
    static constexpr std::uint16_t kNoNumber = 0xFFFF;
    // Tag numbers of the two alternatives.
    static constexpr std::uint32_t kDialingNumber = 0;
    static constexpr std::uint32_t kDeviceNumber = 1;

    DeviceID();

    // True when the digits or the device number are present.
    bool IsSet() const { return text.IsSet() || deviceNumber != kNoNumber; }
    // Sets the dialling digits; a null text clears them.
    void Set(const char* digits) { text.Set(digits); }
    void SetText(const char* digits) { text.Set(digits); }
    void SetNumber(std::uint16_t n) { deviceNumber = n; }
    void Clear() {
        text.Clear();
        deviceNumber = kNoNumber;
    }
    // The digits when present, else the device number in decimal, else an empty text. The
    // pointer stays valid until the next call or the object's end.
    const char* Text() const;

    BER_IA5StringValue text;
    std::uint16_t deviceNumber = kNoNumber;

private:
    mutable std::string cache_;
};

// The digits as [0] when present, else the device number as [1]; with neither it throws
// CstaInternalError "Erro ao criar DeviceID".
void Encode(BER_Buffer& buffer, const DeviceID& value);
// Reads either alternative; any other number, class or constructed flag, or the device number
// 0xFFFF (the mark of none), throws CstaRejectProblem with general problem 2.
void Decode(DeviceID& value, BER_Buffer& buffer);

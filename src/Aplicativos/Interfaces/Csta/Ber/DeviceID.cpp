/*
 * Codes the CSTA device identifier CHOICE. The class and constructed flag come from the BER_Type
 * fields, so a containing type can re-tag it, but the tag number always names the alternative: 0
 * for the digits, 1 for the device number. Text renders either form for display.
 */
#include "Aplicativos/Interfaces/Csta/Ber/DeviceID.h"

#include <charconv>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"

DeviceID::DeviceID() : BER_Type(BER_Tag::kContext, false, kDialingNumber) {}

const char* DeviceID::Text() const {
    if (text.IsSet()) return text.Text();
    if (deviceNumber == kNoNumber) return "";
    char digits[8];
    // For example, device number 123 becomes "123" in cache_. A 16-bit number has at most five
    // digits, so eight characters are enough.
    const auto result = std::to_chars(digits, digits + sizeof(digits), deviceNumber);
    cache_.assign(digits, result.ptr);
    return cache_.c_str();
}

void Encode(BER_Buffer& buffer, const DeviceID& value) {
    if (value.text.IsSet()) {
        Encode(buffer, value.text);
        BER_EncodeTag(buffer, value.tagClass, value.constructed, DeviceID::kDialingNumber);
    } else if (value.deviceNumber != DeviceID::kNoNumber) {
        BER_EncodeInteger16(buffer, value.deviceNumber);
        BER_EncodeTag(buffer, value.tagClass, value.constructed, DeviceID::kDeviceNumber);
    } else {
        throw CstaInternalError("Erro ao criar DeviceID");
    }
}

void Decode(DeviceID& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // The number is copied from the tag before the check, so TagMatches in effect tests only the
    // class and constructed flag; the number then picks the alternative below.
    value.number = tag.number;
    if (!value.TagMatches(tag))
        throw CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu);
    if (tag.number == DeviceID::kDialingNumber) {
        Decode(value.text, buffer);
        // Each branch clears the other alternative, so after a decode exactly one is present.
        value.deviceNumber = DeviceID::kNoNumber;
    } else if (tag.number == DeviceID::kDeviceNumber) {
        BER_DecodeInteger16(value.deviceNumber, buffer);
        // 0xFFFF marks "no device number": taken, it would leave an identifier that the
        // encoder refuses to write back.
        if (value.deviceNumber == DeviceID::kNoNumber)
            throw CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu);
        value.text.Clear();
    } else {
        throw CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu);
    }
}

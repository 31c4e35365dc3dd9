/*
 * Reads an association request and makes a copy of it for traces with the secrets masked. Decode
 * walks the elements in order and stops quietly at the first one it does not expect, leaving the
 * remaining fields at their defaults. DecodeAuthentication takes the association type, the user
 * and the password, and records where the user ends. MaskedForTrace runs Decode over the APDU
 * itself and masks its copy from that point on. When no user was read, it masks from the third
 * octet instead.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"

#include <algorithm>

#include "Aplicativos/Interfaces/Csta/Ber/BER_BitStringValue.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_OctetString.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseUserInformation.h"

namespace {

constexpr std::uint32_t kProtocolVersionTag = 0;
constexpr std::uint32_t kApplicationContextTag = 1;
constexpr std::uint32_t kSenderRequirementsTag = 10;
constexpr std::uint32_t kAuthenticationTag = 12;
constexpr std::uint32_t kAuthenticationInnerTag = 0;

// Calling-authentication-value: contents of the [12] element.
void DecodeAuthentication(AcseAARQ& value, BER_Buffer& buffer) {
    BER_SequenceReader outer;
    outer.Begin(buffer);
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);  // the authentication-value alternative, normally [2]
    BER_SequenceReader alternative;
    alternative.Begin(buffer);
    BER_DecodeTag(tag, buffer);
    // Any other inner alternative leaves the association type, the user and the password at their
    // defaults.
    if (!tag.Is(BER_Tag::kContext, true, kAuthenticationInnerTag)) return;
    BER_SequenceReader inner;
    inner.Begin(buffer);
    BER_DecodeTag(tag, buffer);
    if (tag.number != kBerSequence) return;
    BER_SequenceReader sequence;
    sequence.Begin(buffer);
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(BER_Tag::kUniversal, false, kBerInteger)) throw BER_Error(BER_Error::kTagMismatch);
    BER_DecodeInteger16(value.associationType, buffer);
    // A sequence holding only the type ends here with userEnd still 0, so the trace copy is masked
    // from its head.
    if (sequence.AtEnd()) return;
    BER_OctetString user;
    Decode(user, buffer);
    value.user.assign(user.Text(), user.value.Length());
    // This is recorded before the password is read, so the mask starts right after the user's last
    // octet even when the password fails to decode.
    value.userEnd = buffer.Position();
    if (sequence.AtEnd()) return;
    BER_OctetString password;
    Decode(password, buffer);
    value.password.assign(password.Text(), password.value.Length());
}

constexpr std::uint8_t kMask = '*';
// An AARQ that does not decode keeps its identifier and first length octet in the trace.
constexpr std::uint32_t kKeptHead = 2;

}  // namespace

void Decode(AcseAARQ& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    BER_SequenceReader aarq;
    aarq.Begin(buffer);
    if (aarq.AtEnd()) return;
    BER_PeekTag(tag, buffer);
    // The tag is peeked so that an AARQ that does not start with protocol-version is left unread,
    // with every field keeping its default.
    if (!tag.Is(BER_Tag::kContext, false, kProtocolVersionTag)) return;
    BER_DecodeTag(tag, buffer);
    BER_BitStringValue version;
    Decode(version, buffer);
    value.protocolVersion = version.Bit(0);

    if (aarq.AtEnd()) return;
    BER_DecodeTag(tag, buffer);
    // Only the tag number is compared here, not its class or form.
    if (tag.number != kApplicationContextTag) return;
    {
        BER_SequenceReader context;
        context.Begin(buffer);
        Decode(value.applicationContext, buffer);
    }

    while (!aarq.AtEnd()) {
        BER_DecodeTag(tag, buffer);
        if (tag.number == kSenderRequirementsTag) {
            BER_BitStringValue requirements;
            Decode(requirements, buffer);
            value.senderRequirements[0] = requirements.Bit(0);
            value.senderRequirements[1] = requirements.Bit(1);
        } else if (tag.number == kAuthenticationTag) {
            DecodeAuthentication(value, buffer);
        } else if (tag.number == AcseUserInformation::kTag) {
            AcseUserInformation information;
            DecodeContents(information, buffer);
            value.userInformation = true;
            value.userVersion[0] = information.version[0];
            value.userVersion[1] = information.version[1];
        } else {
            // An unknown tag number ends the reading and leaves the rest of the AARQ unread.
            return;
        }
    }
}

std::vector<std::uint8_t> MaskedForTrace(const std::uint8_t* apdu, std::uint32_t length) {
    std::vector<std::uint8_t> copy(apdu, apdu + length);
    if (length == 0 || apdu[0] != AcseAARQ::kIdentifier) return copy;
    AcseAARQ aarq;
    try {
        BER_Buffer buffer(apdu, length);
        Decode(aarq, buffer);
    } catch (const BER_Error&) {
        // What was read before the failure stands: a user read is kept.
    }
    // Example with length 60: if userEnd is 40, octets 40 to 59 become '*'; with no user read,
    // octets 2 to 59 do.
    const std::uint32_t from = aarq.userEnd != 0 ? aarq.userEnd : kKeptHead;
    for (std::uint32_t i = from; i < length; ++i)
        copy[i] = kMask;
    return copy;
}

/*
 * Builds and reads the ROSE APDU headers that surround CSTA operation contents. Every encoder
 * prepends to the buffer, so the fields are written last to first: the opcode goes in before the
 * invoke id. Wrap then adds a length covering the whole buffer, followed by the APDU identifier.
 * DecodeInvoke reads in wire order and leaves the buffer bounded by the Invoke, so the argument
 * decoders that run afterwards read only inside it.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"

namespace {
// Prepends the contents first and then the INTEGER identifier, so the wire shows identifier,
// length and value in that order.
void EncodeIntegerElement(BER_Buffer& buffer, std::int32_t value) {
    BER_EncodeInteger(buffer, value);
    BER_EncodeTag(buffer, BER_Tag::kUniversal, false, kBerInteger);
}

// The length is the size of the whole buffer, so Wrap must be the last step, after the caller's
// contents and every inner element are in place.
void Wrap(BER_Buffer& buffer, std::uint32_t tagNumber) {
    BER_EncodeLength(buffer, buffer.Size());
    BER_EncodeTag(buffer, BER_Tag::kContext, true, tagNumber);
}

// Returns false on an empty buffer or when the next element is not a universal primitive INTEGER;
// in the second case the tag has already been consumed.
bool ReadInteger(std::int32_t& value, BER_Buffer& buffer) {
    if (buffer.AtEnd()) return false;
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    if (!tag.Is(BER_Tag::kUniversal, false, kBerInteger)) return false;
    BER_DecodeInteger(value, buffer);
    return true;
}
}  // namespace

void Rose::EncodeInvoke(BER_Buffer& buffer, const RoseHeader& header) {
    EncodeIntegerElement(buffer, header.opcode);
    EncodeIntegerElement(buffer, header.invokeId);
    Wrap(buffer, kInvokeTag);
}

void Rose::EncodeReturnResult(BER_Buffer& buffer, const RoseHeader& header) {
    EncodeIntegerElement(buffer, header.opcode);
    // This length covers only the opcode and the result, which become the inner SEQUENCE; the
    // invoke id is then prepended outside it.
    BER_EncodeLength(buffer, buffer.Size());
    BER_EncodeSequenceTag(buffer);
    EncodeIntegerElement(buffer, header.invokeId);
    Wrap(buffer, kReturnResultTag);
}

void Rose::EncodeReturnError(BER_Buffer& buffer, const RoseHeader& header) {
    EncodeIntegerElement(buffer, header.opcode);
    EncodeIntegerElement(buffer, header.invokeId);
    Wrap(buffer, kReturnErrorTag);
}

void Rose::EncodeReject(BER_Buffer& buffer, std::int32_t invokeId) {
    EncodeIntegerElement(buffer, invokeId);
    Wrap(buffer, kRejectTag);
}

Rose::Decoded Rose::DecodeInvoke(RoseHeader& header, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_DecodeTag(tag, buffer);
    // The tag is consumed even when it turns out not to be an Invoke's.
    if (!tag.Is(BER_Tag::kContext, true, kInvokeTag)) return Decoded::kNotInvoke;
    std::uint32_t length;
    BER_DecodeLength(length, buffer);
    // The argument decoders read after this returns: the Invoke's end stays the limit.
    buffer.EnterElement(length);
    std::int32_t invokeId;
    if (!ReadInteger(invokeId, buffer)) return Decoded::kNoInvokeId;
    header.invokeId = invokeId;
    std::int32_t opcode;
    if (!ReadInteger(opcode, buffer)) return Decoded::kNoOpcode;
    header.opcode = opcode;
    return Decoded::kHeader;
}

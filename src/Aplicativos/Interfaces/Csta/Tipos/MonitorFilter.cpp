/*
 * Codes the monitor filter SEQUENCE. The encoder writes every element, last one first, because the
 * buffer fills backwards; the private BOOLEAN is written first so it ends up last on the wire. The
 * decoder accepts the elements in any order, so a missing element keeps the value already in the
 * object and a repeated one is read again over the earlier value.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_SequenceReader.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

MonitorFilter::MonitorFilter() : BER_Type(BER_Tag::kUniversal, true, kBerSequence) {}

namespace {
template <typename Flags>
void EncodeElement(BER_Buffer& buffer, const Flags& flags, std::uint32_t number) {
    Encode(buffer, flags);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, number);
}
}  // namespace

void EncodeContents(BER_Buffer& buffer, const MonitorFilter& value) {
    const std::uint32_t mark = buffer.Size();
    BER_Boolean privateFilter;
    privateFilter.Set(value.privateFilter ? 1 : 0);
    EncodeContents(buffer, privateFilter);
    BER_EncodeTag(buffer, BER_Tag::kContext, false, MonitorFilter::kPrivate);
    EncodeElement(buffer, value.voiceUnit, MonitorFilter::kVoiceUnit);
    EncodeElement(buffer, value.maintenance, MonitorFilter::kMaintenance);
    EncodeElement(buffer, value.agent, MonitorFilter::kAgent);
    EncodeElement(buffer, value.feature, MonitorFilter::kFeature);
    EncodeElement(buffer, value.call, MonitorFilter::kCall);
    // One length over all six elements, taken from the mark set before the first write.
    BER_EncodeLength(buffer, buffer.SizeSince(mark));
}

void Encode(BER_Buffer& buffer, const MonitorFilter& value) {
    EncodeContents(buffer, value);
    value.EncodeTag(buffer);
}

void DecodeContents(MonitorFilter& value, BER_Buffer& buffer) {
    BER_SequenceReader reader;
    reader.Begin(buffer);
    while (!reader.AtEnd()) {
        BER_Tag tag;
        // The identifier is consumed here, so the private case reads only length and contents.
        BER_DecodeTag(tag, buffer);
        // Only primitive context elements are allowed; a universal or constructed one throws
        // general problem 2 before its number is looked at.
        if (tag.cls != BER_Tag::kContext || tag.constructed) csta::RejectBadlyStructured();
        switch (tag.number) {
            case MonitorFilter::kCall:
                Decode(value.call, buffer);
                break;
            case MonitorFilter::kFeature:
                Decode(value.feature, buffer);
                break;
            case MonitorFilter::kAgent:
                Decode(value.agent, buffer);
                break;
            case MonitorFilter::kMaintenance:
                Decode(value.maintenance, buffer);
                break;
            case MonitorFilter::kVoiceUnit:
                Decode(value.voiceUnit, buffer);
                break;
            case MonitorFilter::kPrivate: {
                BER_Boolean privateFilter;
                DecodeContents(privateFilter, buffer);
                value.privateFilter = privateFilter.Get() != 0;
                break;
            }
            default:
                csta::RejectBadlyStructured();
        }
    }
}

void Decode(MonitorFilter& value, BER_Buffer& buffer) {
    csta::DecodeOwnTag(value, buffer);
    DecodeContents(value, buffer);
}

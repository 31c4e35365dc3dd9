/*
 * Encodes the feature-event CHOICE. The switch picks the alternative from type, writes its fields
 * last first and closes them as a SEQUENCE, and csta::Wrap then puts [CONTEXT type] constructed
 * around it. Each alternative reads its record through Record, so an alternative whose record was
 * never fetched through an accessor is written from default values instead of failing.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaFeatureEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Boolean.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

namespace {

void EncodeBoolean(BER_Buffer& b, bool flag) {
    BER_Boolean x;
    x.Set(flag ? 1 : 0);
    Encode(b, x);
}

// Writes nothing when unset. Otherwise it writes the value and then a primitive [CONTEXT number]
// identifier, which lands in front of the value because the buffer fills backwards.
void EncodeOctetsIfSet(BER_Buffer& b, const BER_OctetStringValue& v, std::uint32_t number) {
    if (!v.IsSet()) return;
    Encode(b, v);
    BER_EncodeTag(b, BER_Tag::kContext, false, number);
}

// Returns the held record or one shared static default, so encoding never allocates and never
// dereferences an empty pointer.
template <typename T>
const T& Record(const std::unique_ptr<T>& record) {
    static const T kFresh{};
    return record ? *record : kFresh;
}

}  // namespace

void Encode(BER_Buffer& b, const CstaFeatureEvents& v) {
    if (v.type == CstaFeatureEvents::kNone)
        throw CstaInternalError("Erro: Não foi definifo o CallType");
    const std::uint32_t mark = b.Size();
    switch (v.type) {
        case 0:
        case 2:
        case 5:
        case 6: {
            const FeatureFlagEvent& e = Record(v.flag_);
            EncodeBoolean(b, e.flag);
            Encode(b, e.device);
            csta::EndSequence(b, mark);
            break;
        }
        case 1: {
            const CallInformationEvent& e = Record(v.callInformation_);
            // Reverse of wire order: the [2] text goes first and the connection goes last.
            EncodeOctetsIfSet(b, e.text, 2);
            EncodeOctetsIfSet(b, e.octets1, 1);
            EncodeOctetsIfSet(b, e.octets0, 0);
            Encode(b, e.device);
            Encode(b, e.connection);
            csta::EndSequence(b, mark);
            break;
        }
        case 3: {
            const ForwardingEvent& e = Record(v.forwarding_);
            csta::EncodeIfSet(b, e.second);
            Encode(b, e.forwarding);
            Encode(b, e.device);
            csta::EndSequence(b, mark);
            break;
        }
        case 4: {
            const FeaturePairEvent& e = Record(v.pair_);
            EncodeBoolean(b, e.flag);
            Encode(b, e.second);
            Encode(b, e.device);
            csta::EndSequence(b, mark);
            break;
        }
        case 7: {
            const FeatureValueEvent& e = Record(v.value_);
            BER_EncodeInteger(b, e.value);
            BER_EncodeTag(b, BER_Tag::kUniversal, false, kBerInteger);
            Encode(b, e.device);
            csta::EndSequence(b, mark);
            break;
        }
        default:
            break;
    }
    csta::Wrap(b, mark, v.type);
}

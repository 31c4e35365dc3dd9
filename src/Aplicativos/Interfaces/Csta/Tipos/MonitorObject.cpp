#include "Aplicativos/Interfaces/Csta/Tipos/MonitorObject.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaDecode.h"

// Decodes what a monitor watches by peeking at the identifier without consuming it, so the chosen
// Decode reads the identifier itself.
void Decode(MonitorObject& value, BER_Buffer& buffer) {
    BER_Tag tag;
    BER_PeekTag(tag, buffer);
    if (tag.Is(BER_Tag::kApplication, true, ConnectionID::kApplicationNumber)) {
        Decode(value.call, buffer);
        // The kind is set only after the decode returns, so a throw leaves it unchanged.
        value.kind = MonitorObject::Kind::kCall;
    } else if (tag.Is(BER_Tag::kContext, false, DeviceID::kDialingNumber)) {
        Decode(value.device, buffer);
        value.kind = MonitorObject::Kind::kDevice;
    } else {
        csta::RejectBadlyStructured();
    }
}

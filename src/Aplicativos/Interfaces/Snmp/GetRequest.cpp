#include "Aplicativos/Interfaces/Snmp/GetRequest.h"

#include "Aplicativos/Interfaces/Snmp/MibField.h"

std::int32_t GetRequest::Process() {
    return FillBindings();
}

std::int32_t GetRequest::FillBindings() {
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        const MibObject* object = b->field.object;
        if (object == nullptr || object->access == MibObject::kNotAccessible)
            return SnmpPdu::kNoSuchName;
        std::uint32_t offset = 0;
        const std::int32_t status = GetFieldPointer(b->field, false, offset);
        if (status != SnmpPdu::kNoError) return status;
        const std::uint32_t size = object->value.size;
        const MibField::Result r =
            MibField::Read(*object, data_.data(), static_cast<std::uint32_t>(data_.size()), offset,
                           size == 0 ? 0 : size - 1, b->value);
        if (r == MibField::Result::kBeyondData) return SnmpPdu::kNoSuchName;
        if (r != MibField::Result::kOk) return SnmpPdu::kBadValue;
    }
    return SnmpPdu::kNoError;
}

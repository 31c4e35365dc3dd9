#include "Aplicativos/Interfaces/Snmp/SetRequest.h"

#include "Aplicativos/Interfaces/Snmp/MibField.h"

std::int32_t SetRequest::Process() {
    const std::vector<std::uint16_t> original = data_;
    appendedRows_.clear();
    std::int32_t status = SnmpPdu::kNoError;
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        const SnmpFieldDescriptor& field = b->field;
        if (field.object == nullptr || field.object->access != MibObject::kReadWrite) {
            status = SnmpPdu::kNoSuchName;
            break;
        }
        if (b->value.IsNull()) {
            if (!field.IsTable()) {
                status = SnmpPdu::kBadValue;
                break;
            }
            std::uint32_t offset = 0;
            status = GetFieldPointer(field, false, offset);
            if (status != SnmpPdu::kNoError) break;
            // The row's words leave the block; the rows after it move up.
            const std::uint32_t rowStart = offset - field.columnOffset;
            data_.erase(data_.begin() + rowStart, data_.begin() + rowStart + field.rowSize);
            break;
        }
        std::uint32_t offset = 0;
        status = GetFieldPointer(field, true, offset);
        if (status != SnmpPdu::kNoError) break;
        const MibField::Result r = MibField::Write(*field.object, data_, offset, b->value);
        if (r == MibField::Result::kTooBig) {
            status = SnmpPdu::kTooBig;
            break;
        }
        if (r != MibField::Result::kOk) {
            status = SnmpPdu::kBadValue;
            break;
        }
    }
    if (status != SnmpPdu::kNoError) {
        data_ = original;
        return status;
    }
    if (!RequestWrite()) return SnmpPdu::kGenErr;
    return SnmpPdu::kNoError;
}

/*
 * Carries out a Set in two passes over the bindings. The first pass asks for every block the
 * bindings name, and returns kPending while any read is still awaited. The second pass checks each
 * binding in message order: local objects go through the host, and block objects are written into
 * a per-block copy keyed by application and block. It returns on the first failure with that
 * binding's 1-based index, before anything is applied. Only then are local values applied and each
 * changed block written back whole.
 */
#include "Aplicativos/Interfaces/Snmp/SetRequest.h"

#include "Aplicativos/Interfaces/Snmp/MibField.h"

std::int32_t SetRequest::Process() {
    // Every block first, all read at the same time.
    bool pending = false;
    for (SnmpVarBind* b : bindings_) {
        BlockRead* read = nullptr;
        const std::string name = b->name.Text();
        if (Classify(name) == Kind::kBlock && NeedBlockOf(name, read) == kPending) pending = true;
    }
    if (pending) return kPending;

    std::map<std::pair<std::uint16_t, std::uint16_t>, Work> work;
    std::vector<SnmpVarBind*> local;
    const std::string community = request_->community.Octets();
    for (std::size_t i = 0; i < bindings_.size(); ++i) {
        SnmpVarBind* b = bindings_[i];
        const std::string name = b->name.Text();
        const Kind kind = Classify(name);
        if (kind == Kind::kLocal) {
            const std::int32_t status = host_.LocalSetCheck(name, session_, community, b->value);
            if (status != SnmpPdu::kNoError) return Fail(status, i + 1);
            local.push_back(b);
            continue;
        }
        if (kind != Kind::kBlock) return Fail(SnmpPdu::kGenErr, i + 1);
        BlockRead* read = nullptr;
        std::int32_t status = NeedBlockOf(name, read);
        if (read == nullptr) return Fail(status, i + 1);
        SnmpFieldDescriptor field;
        if (!read->mib->ResolveOid(field, name) || field.object == nullptr ||
            field.object->access != MibObject::kReadWrite)
            return Fail(SnmpPdu::kNoSuchName, i + 1);
        std::uint16_t app = 0;
        std::uint16_t block = 0;
        ParseBlock(name.substr(std::string(kEnterprise).size()), app, block);
        // try_emplace copies the block only for its first binding, so later bindings to the same
        // block see and build on the earlier writes.
        Work& w = work.try_emplace(std::make_pair(app, block), Work{read->data, {}}).first->second;
        std::uint32_t offset = 0;
        if (b->value.IsNull()) {
            if (!field.IsTable()) return Fail(SnmpPdu::kBadValue, i + 1);
            status = GetFieldPointer(field, w.data, nullptr, offset);
            if (status != SnmpPdu::kNoError) return Fail(status, i + 1);
            // The row's words leave the block; the rows after it move up. The bindings end here.
            const std::uint32_t rowStart = offset - field.columnOffset;
            w.data.erase(w.data.begin() + rowStart, w.data.begin() + rowStart + field.rowSize);
            break;
        }
        // Unlike the deletion path, appendedRows is passed here, so the copy can grow by a row.
        status = GetFieldPointer(field, w.data, &w.appendedRows, offset);
        if (status != SnmpPdu::kNoError) return Fail(status, i + 1);
        const MibField::Result r = MibField::Write(*field.object, w.data, offset, b->value);
        if (r == MibField::Result::kTooBig) return Fail(SnmpPdu::kTooBig, i + 1);
        if (r != MibField::Result::kOk) return Fail(SnmpPdu::kBadValue, i + 1);
    }
    for (SnmpVarBind* b : local)
        host_.LocalSetApply(b->name.Text(), community, b->value);
    // The map's key order sends the writes by ascending application, then block.
    for (const auto& [key, w] : work) {
        if (!host_.RequestBlockWrite(key.first, key.second, w.data.data(),
                                     static_cast<std::uint16_t>(w.data.size())))
            return SnmpPdu::kGenErr;
    }
    return SnmpPdu::kNoError;
}

/*
 * Carries one SNMP request from its arrival to its single answer. Start runs the subclass's
 * Process, which returns kPending while blocks are being read. Need keeps one BlockRead per
 * (application, block) in blocks_, so each block is asked for only once. OfferReadAnswer fills the
 * matching entry and runs Process again until it gives a final status. GetValue reads a block
 * field through the block's module and GetFieldPointer, and Respond sends the answer with the
 * index that Fail recorded.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Aplicativos/Interfaces/Snmp/MibField.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// `text` is `prefix` or begins with it and a dot.
bool Under(const std::string& text, const char* prefix) {
    // The dot test keeps sibling arcs apart: "iso.3.6.1.2.1.10" matches all characters of
    // "iso.3.6.1.2.1.1" but has '0' where a dot or the end must be, so it is not under it.
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && text.compare(0, n, prefix) == 0 &&
           (text.size() == n || text[n] == '.');
}

}  // namespace

SnmpProcess::SnmpProcess(SnmpProcessHost& host, std::unique_ptr<SnmpMessage> request, bool session)
    : host_(host), request_(std::move(request)), session_(session) {
    // The bindings are walked along their linked list and then reversed, so that bindings_ holds
    // the message's order and a position in it plus one is an error index.
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get())
        bindings_.push_back(b);
    std::reverse(bindings_.begin(), bindings_.end());
}

SnmpProcess::~SnmpProcess() {
    // Respond does nothing once answered_ is set, so this genErr goes out only for a process
    // dropped before it answered.
    if (!answered_) Respond(SnmpPdu::kGenErr);
}

SnmpProcess::Kind SnmpProcess::Classify(const std::string& oid) {
    // The local prefix lies under the enterprise prefix, so it must be tested first, or the
    // agent's own objects would be taken for block fields.
    if (Under(oid, kLocalPrefix)) return Kind::kLocal;
    if (Under(oid, kEnterprise)) return Kind::kBlock;
    if (Under(oid, kSystemPrefix)) return Kind::kSystem;
    return Kind::kOther;
}

bool SnmpProcess::ParseBlock(const std::string& rest, std::uint16_t& app, std::uint16_t& block) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    std::uint16_t numbers[2] = {0, 0};
    // Each number must follow a dot and have at least one digit, and from_chars fails above 65535.
    // Example: ".12.34.5.0" gives app 12 and block 34, and the ".5.0" after them is allowed.
    for (std::uint16_t& n : numbers) {
        if (p == end || *p != '.') return false;
        ++p;
        const auto [next, error] = std::from_chars(p, end, n);
        if (error != std::errc() || next == p) return false;
        p = next;
    }
    if (p != end && *p != '.') return false;
    app = numbers[0];
    block = numbers[1];
    return true;
}

std::string SnmpProcess::ArcsText(const std::vector<std::uint32_t>& arcs) {
    std::string text;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        // A first arc of 1 is written as iso: {1,3,6,1} gives "iso.3.6.1", {2,5} gives "2.5", and
        // no arcs give an empty text.
        if (i == 0 && arcs[0] == 1) {
            text = "iso";
            continue;
        }
        if (i != 0) text += '.';
        text += std::to_string(arcs[i]);
    }
    return text;
}

int SnmpProcess::Start() {
    const std::int32_t status = Process();
    if (status == kPending) return kWaiting;
    Respond(status);
    return kFinished;
}

std::int32_t SnmpProcess::Need(std::uint16_t app, std::uint16_t block, BlockRead*& read) {
    read = nullptr;
    const auto key = std::make_pair(app, block);
    auto it = blocks_.find(key);
    if (it == blocks_.end()) {
        BlockRead fresh;
        // The first call settles the block: no module gives noSuchName, and a recent copy from the
        // host is used at once. A read that is sent leaves the status at kPending, and a read that
        // cannot be sent gives genErr. The entry is stored in every case, so later calls return
        // the same status without asking again.
        fresh.mib = host_.BlockModule(app, block);
        if (fresh.mib == nullptr) {
            fresh.status = SnmpPdu::kNoSuchName;
        } else if (host_.RecentBlock(app, block, fresh.data)) {
            fresh.received = true;
            fresh.status = SnmpPdu::kNoError;
        } else if (!host_.RequestBlockRead(app, block)) {
            fresh.status = SnmpPdu::kGenErr;
        }
        it = blocks_.emplace(key, std::move(fresh)).first;
    }
    if (it->second.status == SnmpPdu::kNoError) read = &it->second;
    return it->second.status;
}

std::int32_t SnmpProcess::NeedBlockOf(const std::string& oid, BlockRead*& read) {
    read = nullptr;
    if (!session_) return SnmpPdu::kGenErr;
    std::uint16_t app = 0;
    std::uint16_t block = 0;
    if (!ParseBlock(oid.substr(std::strlen(kEnterprise)), app, block)) return SnmpPdu::kNoSuchName;
    return Need(app, block, read);
}

bool SnmpProcess::OfferReadAnswer(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                                  std::uint16_t words, std::uint16_t status) {
    if (answered_) return false;
    const auto it = blocks_.find(std::make_pair(app, block));
    // Only a block this process asked for and is still waiting on is taken; a repeat or a block it
    // never needed returns false.
    if (it == blocks_.end() || it->second.status != kPending) return false;
    BlockRead& read = it->second;
    read.received = true;
    if (status == Status::STATUS_OK) {
        read.data.assign(data, data + (data == nullptr ? 0 : words));
        read.status = SnmpPdu::kNoError;
    } else {
        // The block is unknown or could not be read.
        read.status = SnmpPdu::kNoSuchName;
    }
    // Process runs over every binding again; blocks already in blocks_ are not asked for twice,
    // and the answer goes out once nothing is pending.
    const std::int32_t answer = Process();
    if (answer != kPending) Respond(answer);
    return true;
}

std::int32_t SnmpProcess::GetFieldPointer(const SnmpFieldDescriptor& field,
                                          std::vector<std::uint16_t>& data,
                                          std::map<std::uint32_t, std::uint64_t>* appendedRows,
                                          std::uint32_t& offset) {
    if (field.object == nullptr) return SnmpPdu::kNoSuchName;
    const std::uint32_t size = field.object->value.size;
    const auto words = static_cast<std::uint32_t>(data.size());
    if (!field.IsTable()) {
        offset = field.columnOffset;
        if (size > words || offset > words - size) return SnmpPdu::kNoSuchName;
        return SnmpPdu::kNoError;
    }
    const std::uint64_t base = field.baseOffset;
    // Only whole rows after baseOffset count. Example: base 4, rowSize 3 and 10 words give 2 rows.
    // With growth, rowIndex 5 maps to row 2, data grows to 4 + 3*3 = 13 words, and 5 -> 2 is
    // recorded so that a later binding for row 5 reuses it.
    const std::uint64_t rows = words > base ? (words - base) / field.rowSize : 0;
    std::uint64_t row = field.rowIndex;
    const bool mayGrow = appendedRows != nullptr;
    if (mayGrow && appendedRows->count(field.rowIndex) != 0) {
        row = appendedRows->at(field.rowIndex);
    } else if (row >= rows) {
        if (!mayGrow) return SnmpPdu::kRowBeyondData;
        // The block becomes one row longer at its end, and that row is written.
        row = rows;
        const std::uint64_t need = base + (rows + 1) * field.rowSize;
        if (need > Mib::kMaxBlockWords) return SnmpPdu::kTooBig;
        if (need > words) data.resize(need, 0);
        (*appendedRows)[field.rowIndex] = row;
    }
    const std::uint64_t at = base + row * field.rowSize + field.columnOffset;
    if (at + size > data.size()) return SnmpPdu::kRowBeyondData;
    offset = static_cast<std::uint32_t>(at);
    return SnmpPdu::kNoError;
}

std::int32_t SnmpProcess::GetValue(const std::string& oid, SnmpObjectSyntax& value) {
    switch (Classify(oid)) {
        case Kind::kSystem:
            // Under the system group, the .2 object answers genErr and every other OID answers
            // with the text kSysDescrText.
            if (oid == std::string(kSystemPrefix) + ".2") return SnmpPdu::kGenErr;
            value.SetString(kSysDescrText);
            return SnmpPdu::kNoError;
        case Kind::kLocal:
            return host_.LocalGet(oid, session_, value);
        case Kind::kOther:
            return SnmpPdu::kGenErr;
        case Kind::kBlock:
            break;
    }
    BlockRead* read = nullptr;
    const std::int32_t status = NeedBlockOf(oid, read);
    // A null read means there is no data: the status (kPending, genErr or noSuchName) is passed on
    // as it is.
    if (read == nullptr) return status;
    SnmpFieldDescriptor field;
    if (!read->mib->ResolveOid(field, oid)) return SnmpPdu::kNoSuchName;
    const MibObject* object = field.object;
    if (object == nullptr || object->access == MibObject::kNotAccessible)
        return SnmpPdu::kNoSuchName;
    std::uint32_t offset = 0;
    const std::int32_t where = GetFieldPointer(field, read->data, nullptr, offset);
    if (where != SnmpPdu::kNoError) return where;
    const std::uint32_t size = object->value.size;
    const MibField::Result r =
        MibField::Read(*object, read->data.data(), static_cast<std::uint32_t>(read->data.size()),
                       offset, size == 0 ? 0 : size - 1, value);
    if (r == MibField::Result::kBeyondData) return SnmpPdu::kNoSuchName;
    if (r != MibField::Result::kOk) return SnmpPdu::kBadValue;
    return SnmpPdu::kNoError;
}

std::int32_t SnmpProcess::Fail(std::int32_t status, std::size_t position) {
    errorIndex_ = position;
    return status;
}

void SnmpProcess::Respond(std::int32_t status) {
    if (answered_) return;
    answered_ = true;
    // The error index is written only for an error whose position Fail recorded.
    if (status != SnmpPdu::kNoError && errorIndex_ != 0)
        request_->pdu.errorIndex.Set(static_cast<std::int32_t>(errorIndex_));
    host_.SendResponse(*request_, status);
}

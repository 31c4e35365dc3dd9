#include "Aplicativos/Interfaces/Snmp/SnmpProcess.h"

#include <charconv>

#include "MiddleWare/Vocabulario.h"

SnmpProcess::SnmpProcess(SnmpProcessHost& host, std::unique_ptr<SnmpMessage> request,
                         std::string rest)
    : host_(host), request_(std::move(request)), rest_(std::move(rest)) {
    if (rest_.size() > kMaxRestChars) rest_.resize(kMaxRestChars);
}

SnmpProcess::~SnmpProcess() {
    if (!answered_) Respond(SnmpPdu::kGenErr);
}

bool SnmpProcess::ParseBlock(const std::string& rest, std::uint16_t& app, std::uint16_t& block) {
    const char* p = rest.data();
    const char* end = p + rest.size();
    std::uint16_t numbers[2] = {0, 0};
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

int SnmpProcess::Start() {
    if (!ParseBlock(rest_, app_, block_)) {
        Respond(SnmpPdu::kNoSuchName);
        return kFinished;
    }
    if (!RequestRead()) {
        Respond(SnmpPdu::kGenErr);
        return kFinished;
    }
    if (!LoadMib()) {
        Respond(SnmpPdu::kNoSuchName);
        return kFinished;
    }
    waiting_ = true;
    if (dataReceived_) {
        const std::int32_t status = Process();
        if (status == kPending) return kWaiting;
        Respond(status);
        return kFinished;
    }
    return kWaiting;
}

std::int32_t SnmpProcess::MoveToBlock(std::uint16_t app, std::uint16_t block) {
    app_ = app;
    block_ = block;
    data_.clear();
    appendedRows_.clear();
    dataReceived_ = false;
    if (!LoadMib()) return SnmpPdu::kNoSuchName;
    if (!RequestRead()) return SnmpPdu::kGenErr;
    return kPending;
}

bool SnmpProcess::LoadMib() {
    mib_ = std::make_unique<Mib>(Mib::BlockModuleOid(app_, block_));
    if (!mib_->Load(host_.MibDirectory())) return false;
    return ResolveBindings();
}

bool SnmpProcess::ResolveBindings() {
    for (SnmpVarBind* b = request_->pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        if (!mib_->ResolveOid(b->field, b->name.Text())) return false;
    }
    return true;
}

bool SnmpProcess::OfferReadAnswer(std::uint16_t app, std::uint16_t block, const std::uint16_t* data,
                                  std::uint16_t words, std::uint16_t status) {
    if (answered_ || dataReceived_ || app != app_ || block != block_) return false;
    if (status == Status::STATUS_OK) {
        data_.assign(data, data + (data == nullptr ? 0 : words));
        dataReceived_ = true;
        if (waiting_) {
            const std::int32_t answer = Process();
            if (answer != kPending) Respond(answer);
        }
        return true;
    }
    // The block is unknown or could not be read.
    const std::int32_t answer = OnReadRefused();
    if (answer != kPending) Respond(answer);
    return true;
}

std::int32_t SnmpProcess::GetFieldPointer(const SnmpFieldDescriptor& field, bool mayGrow,
                                          std::uint32_t& offset) {
    if (field.object == nullptr) return SnmpPdu::kNoSuchName;
    const std::uint32_t size = field.object->value.size;
    const auto words = static_cast<std::uint32_t>(data_.size());
    if (!field.IsTable()) {
        offset = field.columnOffset;
        if (size > words || offset > words - size) return SnmpPdu::kNoSuchName;
        return SnmpPdu::kNoError;
    }
    const std::uint64_t base = field.baseOffset;
    const std::uint64_t rows = words > base ? (words - base) / field.rowSize : 0;
    std::uint64_t row = field.rowIndex;
    const auto appended = appendedRows_.find(field.rowIndex);
    if (mayGrow && appended != appendedRows_.end()) {
        row = appended->second;
    } else if (row >= rows) {
        if (!mayGrow) return SnmpPdu::kRowBeyondData;
        // The block becomes one row longer at its end, and that row is written.
        row = rows;
        const std::uint64_t need = base + (rows + 1) * field.rowSize;
        if (need > Mib::kMaxBlockWords) return SnmpPdu::kTooBig;
        if (need > words) data_.resize(need, 0);
        appendedRows_[field.rowIndex] = row;
    }
    const std::uint64_t at = base + row * field.rowSize + field.columnOffset;
    if (at + size > data_.size()) return SnmpPdu::kRowBeyondData;
    offset = static_cast<std::uint32_t>(at);
    return SnmpPdu::kNoError;
}

bool SnmpProcess::RequestRead() {
    return host_.RequestBlockRead(app_, block_);
}

bool SnmpProcess::RequestWrite() {
    return host_.RequestBlockWrite(app_, block_, data_.data(),
                                   static_cast<std::uint16_t>(data_.size()));
}

void SnmpProcess::Respond(std::int32_t status) {
    if (answered_) return;
    answered_ = true;
    host_.SendResponse(*request_, status);
}

/*
 * Serves one CSTA client connection. Client APDUs enter at OnApdu: ACSE ones set up, release or
 * abort the association, and ROSE invokes pass a chain of checks before CstaServiceFactory makes a
 * CstaProcesso. That operation is kept in operations_ for as long as its Start asks for more.
 * Answers and events from the exchange, self-posted wake messages and timers are then offered to
 * the pending operations and monitors, and any process that returns 0 is erased. Both lists are
 * touched only under OperationsGuard, which waits a bounded time; when it fails, the work in hand
 * is dropped or refused rather than done unlocked.
 */
#include "Aplicativos/Interfaces/Csta/CstaAgente.h"

#include <limits>

#include "Aplicativos/Cti/CtiCodes.h"
#include "Aplicativos/Cti/CtiEvent.h"
#include "Aplicativos/Interfaces/Csta/ACSE/AcseControler.h"
#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/CstaServiceFactory.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRE.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRQ.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReject.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "MiddleWare/Vocabulario.h"
#include "RTOS/DebugPrint.h"

namespace {

// The ROSE Reject identifier, [CONTEXT 4] constructed, used as the first octet of the reject built
// by hand in InvokeRefusal.
constexpr std::uint8_t kReject = 0xA4;
// An invoke id no client sends, marking one that could not be read.
constexpr std::int32_t kUnreadInvokeId = std::numeric_limits<std::int32_t>::min();

}  // namespace

CstaAgente::OperationsGuard::OperationsGuard(CstaAgente& agent)
    : lock_(agent.lockOperationsList_), held_(false) {
    // Pend returning 0 is the time-out after lockWaitMs_. held_ then stays false and the
    // destructor posts nothing, so every caller must test Held before touching the lists.
    if (lock_.Pend(agent.lockWaitMs_.load()) == 0) {
        // Going on without the lock would let two threads change the lists at once, and waiting
        // longer would hold this thread (the router of every client) for as long as the holder.
        DebugPrintf("LockOperationsList.Pend timeout\n");
        return;
    }
    held_ = true;
}

CstaAgente::OperationsGuard::~OperationsGuard() {
    if (held_) lock_.Post(1);
}

// Cross-reference ids run from kFirstCrossRef to kLastCrossRef. The lock is opened here so the
// first guard has something to pend on.
CstaAgente::CstaAgente(std::uint16_t id, Bridge* router)
    : AplicacaoConectadaPabx(id, router, false), crossRefIds_(kFirstCrossRef, kLastCrossRef) {
    lockOperationsList_.Open();
}

CstaAgente::~CstaAgente() {
    // Passes evenWithoutLock, so the operations and monitors are destroyed even when the lock
    // cannot be had.
    DeleteOperationsAndMonitors(true);
}

std::atomic<std::uint32_t>& CstaAgente::TransactionCounter() {
    // A function-local static, so every agent shares one counter, created on the first call.
    static std::atomic<std::uint32_t> counter{0};
    return counter;
}

// Accepts every request whatever the association type and user, and marks the login done for the
// loginOk_ check in TratamentoDeRose.
int CstaAgente::CheckLogin(std::uint16_t /*associationType*/, const std::string& /*user*/) {
    SetLoginOk();
    return kLoginAccept;
}

bool CstaAgente::CheckPassword(const std::string& /*user*/, const std::string& password) const {
    return SamePassword(AssociationPassword(), password);
}

// A length difference starts diff at 1, so it can never clear, and bytes past the end of the
// expected text are compared against 0. For example, "abc" against "abd" ORs in 'c' ^ 'd' = 7 and
// fails, while two empty texts pass.
bool CstaAgente::SamePassword(const std::string& expected, const std::string& password) {
    // Compared in full whatever differs first, so the time taken tells nothing of the password.
    unsigned char diff = expected.size() == password.size() ? 0 : 1;
    for (std::size_t i = 0; i < password.size(); ++i) {
        const unsigned char e = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff = static_cast<unsigned char>(diff | (e ^ static_cast<unsigned char>(password[i])));
    }
    return diff == 0;
}

std::string CstaAgente::User() const {
    std::lock_guard<std::mutex> guard(userLock_);
    return user_;
}

void CstaAgente::SetAssociationRequest(std::uint16_t type, const std::string& user,
                                       const std::string& password) {
    // The type is atomic and stored on its own. User and password change together under userLock_,
    // where the AARQ branch of TratamentoDeAcse reads them.
    associationType_.store(type);
    std::lock_guard<std::mutex> guard(userLock_);
    user_ = user;
    password_ = password;
}

void CstaAgente::ClearAssociation() {
    // With no association, InvokeRefusal answers every readable invoke with a security error.
    associationType_.store(kNoAssociation);
    loginOk_.store(false);
}

// ---------------------------------------------------------------- APDUs of the client

void CstaAgente::OnApdu(const std::uint8_t* data, std::uint32_t length) {
    // Dispatches on the first octet, which is the APDU's identifier. Empty APDUs and unknown
    // identifiers get no answer.
    if (data == nullptr || length == 0) return;
    switch (data[0]) {
        case Rose::kInvoke:
            TratamentoDeRose(data, length);
            break;
        case AcseAARQ::kIdentifier:
        case AcseRLRQ::kIdentifier:
        case AcseABRT::kIdentifier:
            TratamentoDeAcse(data, length);
            break;
        default:
            DebugPrintf("CstaAgente %d: APDU 0x%02X ignorada\n", GetId(), data[0]);
            break;
    }
}

void CstaAgente::TratamentoDeAcse(const std::uint8_t* data, std::uint32_t length) {
    AcseControler controler(*this, data, length);
    // Taken before decoding, so the end of this method can tell whether this APDU ended an
    // association.
    const bool wasAssociated = associated_.load();
    std::uint8_t kind = 0;
    try {
        // Malformed ACSE is logged and dropped with no answer, and the association stays as it
        // was.
        kind = controler.Decode();
    } catch (const BER_Error& e) {
        DebugPrintf("CstaAgente %d: APDU ACSE mal formada (%s)\n", GetId(),
                    BER_Error::Describe(e.code));
        return;
    } catch (const CstaRejectProblem&) {
        DebugPrintf("CstaAgente %d: APDU ACSE mal formada\n", GetId());
        return;
    }
    switch (kind) {
        case AcseAARQ::kIdentifier: {
            std::string user, password;
            {
                std::lock_guard<std::mutex> guard(userLock_);
                user = user_;
                password.swap(password_);  // the password is kept no longer than the check
            }
            // The checks run in this order, and the first one to fail decides the answer:
            // CheckLogin, then the hold-off, then the password.
            const int r = CheckLogin(associationType_.load(), user);
            bool accepted = false;
            if (r == kLoginAbort || r == kLoginCtiDisabled) {
                controler.SendABRT();
            } else if (r == kLoginRefuse) {
                controler.SendAARE(false);
            } else if (AssociationHeldOff(user)) {
                controler.SendHeldAARE();
                OnAssociationRefused(true);
            } else if (!CheckPassword(user, password)) {
                // Counted before the peer hears of it, so its next try meets the count.
                OnWrongPassword(user);
                controler.SendAARE(false);
                OnAssociationRefused(false);
            } else {
                accepted = true;
                // Counted before the peer hears of it, as a refusal is: its next try (on another
                // connection) finds its address cleared.
                OnAssociationAccepted();
                controler.SendAARE(true);
            }
            // Blanks the local copy before it is freed; password_ was already emptied by the swap
            // above.
            password.assign(password.size(), '\0');
            // Only acceptance marks the association. Every refusal clears the request and ends any
            // association already open on this connection.
            if (accepted) {
                associated_.store(true);
            } else {
                ClearAssociation();
                // A refused request also ends the association it was sent on.
                if (associated_.exchange(false)) OnAssociationEnd();
            }
            break;
        }
        case AcseRLRQ::kIdentifier:
            controler.SendRLRE();
            // exchange(false) makes OnAssociationEnd run once, and only when an association was
            // open.
            if (associated_.exchange(false)) OnAssociationEnd();
            break;
        case AcseABRT::kIdentifier:
            if (associated_.exchange(false)) OnAssociationEnd();
            break;
        default:
            break;
    }
    // An association that ended during this APDU drops every pending operation and monitor. If the
    // lock cannot be had, they are kept and the fact is logged.
    if (wasAssociated && !associated_.load()) {
        ClearAssociation();
        DeleteOperationsAndMonitors();
    }
}

Rose::Decoded CstaAgente::ReadInvoke(BER_Buffer& buffer, RoseHeader& header) {
    // After a BER_Error, the sentinel shows whether the invoke id was read. If it is untouched
    // there was no invoke id; if it changed, the opcode was what failed.
    header.invokeId = kUnreadInvokeId;
    try {
        return Rose::DecodeInvoke(header, buffer);
    } catch (const BER_Error&) {
        return header.invokeId == kUnreadInvokeId ? Rose::Decoded::kNoInvokeId
                                                  : Rose::Decoded::kNoOpcode;
    }
}

std::vector<std::uint8_t> CstaAgente::InvokeRefusal(Rose::Decoded decoded, std::int32_t invokeId,
                                                    bool associated) {
    // An empty result lets the invoke through. An unreadable invoke id gets a Reject with a NULL
    // invoke id, a missing opcode gets a Reject on the invoke id, and a readable invoke outside an
    // association gets a security error.
    if (decoded == Rose::Decoded::kNotInvoke || decoded == Rose::Decoded::kNoInvokeId) {
        // A4 07 05 00 80 01 02: Reject { invokeId NULL, general problem 2 }.
        return {kReject, 0x05, 0x05, 0x00, 0x80, 0x01, 0x02};
    }
    if (decoded == Rose::Decoded::kNoOpcode) {
        const CstaReject reject(
            invokeId, CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu));
        return {reject.Data(), reject.Data() + reject.Size()};
    }
    if (!associated) {
        const CstaReturnError error(invokeId, CstaReturnError::kSecurity, 0);
        return {error.Data(), error.Data() + error.Size()};
    }
    return {};
}

std::vector<std::uint8_t> CstaAgente::UnassociatedAnswer(const std::uint8_t* data,
                                                         std::uint32_t length) {
    // The answer given when there is no agent association. Every readable invoke gets the security
    // error, a well-formed RLRQ gets an RLRE, and anything else, including malformed APDUs, gets
    // nothing.
    if (data == nullptr || length == 0) return {};
    if (data[0] == Rose::kInvoke) {
        CstaApduBuffer buffer(data, length);
        RoseHeader header;
        const Rose::Decoded decoded = ReadInvoke(buffer, header);
        return InvokeRefusal(decoded, header.invokeId, false);
    }
    if (data[0] != AcseRLRQ::kIdentifier) return {};
    try {
        BER_Buffer buffer(data, length);
        AcseRLRQ rlrq;
        ::Decode(rlrq, buffer);
    } catch (const BER_Error&) {
        return {};
    } catch (const CstaRejectProblem&) {
        return {};
    }
    BER_Buffer out;
    ::Encode(out, AcseRLRE{});
    return {out.Data(), out.Data() + out.Size()};
}

void CstaAgente::TratamentoDeRose(const std::uint8_t* data, std::uint32_t length) {
    // Held by pointer so the factory can take the buffer over for the operation it makes.
    auto buffer = std::make_unique<CstaApduBuffer>(data, length);
    RoseHeader header;
    const Rose::Decoded decoded = ReadInvoke(*buffer, header);
    const std::vector<std::uint8_t> refusal =
        InvokeRefusal(decoded, header.invokeId, associationType_.load() != kNoAssociation);
    if (!refusal.empty()) {
        SendApdu(refusal.data(), static_cast<std::uint32_t>(refusal.size()));
        return;
    }
    // Answers on this invoke id when no operation exists yet to answer.
    CstaProcesso bare(*this, header.invokeId);
    if (!loginOk_.load()) {
        // An associated client whose login never completed gets a system-resource error.
        bare.SendError(CstaReturnError::kSystemResource, 4);
        return;
    }
    // Opcodes the factory does not serve are rejected before the lock is taken.
    if (!CstaServiceFactory::Serves(header.opcode)) {
        bare.SendReject(CstaRejectProblem::kUnrecognizedOperation);
        return;
    }
    OperationsGuard guard(*this);
    if (!guard.Held()) {
        bare.SendError(CstaReturnError::kSystemResource, 1);
        return;
    }
    // Once kMaxOperations invokes are pending, new ones are refused instead of queued.
    if (operations_.size() >= kMaxOperations) {
        DebugPrintf("CstaAgente %d: operações demais pendentes\n", GetId());
        bare.SendError(CstaReturnError::kSystemResource, 1);
        return;
    }
    std::unique_ptr<CstaProcesso> op =
        CstaServiceFactory::Create(*this, std::move(buffer), header.invokeId, header.opcode);
    if (!op) {
        bare.SendReject(CstaRejectProblem::kUnrecognizedOperation);
        return;
    }
    // Start returning 0 means the operation is done. After any exception, result stays 0, so the
    // operation, having sent its reject or error, is destroyed when op leaves scope.
    int result = 0;
    try {
        result = op->Start();
    } catch (const CstaRejectProblem& problem) {
        op->SendRejectProblem(problem);
    } catch (const BER_Error&) {
        op->SendRejectProblem(CstaRejectProblem::General(CstaRejectProblem::kBadlyStructuredApdu));
    } catch (const CstaInternalError& e) {
        DebugPrintf("CstaAgente %d: %s\n", GetId(), e.Text());
        op->SendError(CstaReturnError::kUnspecified, 0);
    }
    if (result == 0) return;
    // When the invoke id is already pending, the older operation keeps it and the new one is
    // destroyed here.
    if (FindOperation(header.invokeId) != nullptr) return;  // that invoke id is pending already
    operations_.push_front(OperationNode{std::move(op), header.invokeId});
}

// ---------------------------------------------------------------- lists

CstaProcesso* CstaAgente::FindOperation(std::int32_t invokeId) {
    // The caller must hold the guard; the first node with this invoke id wins.
    for (OperationNode& node : operations_) {
        if (node.key == invokeId) return node.process.get();
    }
    return nullptr;
}

std::size_t CstaAgente::OperationCount() {
    OperationsGuard guard(*this);
    // A lock time-out also reads as 0, the same as an empty list.
    return guard.Held() ? operations_.size() : 0;
}

std::size_t CstaAgente::MonitorCount() {
    OperationsGuard guard(*this);
    return guard.Held() ? monitors_.size() : 0;
}

void CstaAgente::DeleteOperationsAndMonitors(bool evenWithoutLock) {
    std::list<OperationNode> operations, monitors;
    {
        OperationsGuard guard(*this);
        if (!guard.Held() && !evenWithoutLock) {
            DebugPrintf("CstaAgente %d: operações e monitores mantidos\n", GetId());
            return;
        }
        // The lists move into locals, so the members are empty at once. With evenWithoutLock the
        // move happens even without the lock.
        operations.swap(operations_);
        monitors.swap(monitors_);
        // Deleted while the lock is held: a monitor gives its cross-reference id back.
        operations.clear();
        monitors.clear();
    }
}

std::uint16_t CstaAgente::AllocCrossRefId() {
    return crossRefIds_.Alloc();
}

void CstaAgente::FreeCrossRefId(std::uint16_t id) {
    // kNoCrossRef is ignored, so a holder may free its id without checking that it got one.
    if (id != kNoCrossRef) crossRefIds_.Free(id);
}

bool CstaAgente::AddMonitor(std::unique_ptr<CstaProcesso> monitor, std::uint16_t key) {
    OperationsGuard guard(*this);
    // Refuses when the lock fails or the key is already taken. The monitor passed in is then
    // destroyed as its parameter leaves scope.
    if (!guard.Held()) return false;
    for (const OperationNode& node : monitors_) {
        if (node.key == key) return false;
    }
    monitors_.push_front(OperationNode{std::move(monitor), key});
    return true;
}

bool CstaAgente::RemoveMonitor(std::uint16_t key) {
    OperationsGuard guard(*this);
    if (!guard.Held()) return false;
    for (auto it = monitors_.begin(); it != monitors_.end(); ++it) {
        if (it->key == key) {
            // Its timer is stopped before the monitor is destroyed with the node.
            it->process->StopTimer();
            monitors_.erase(it);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- the exchange

std::uint16_t CstaAgente::NextInvokeId() {
    // fetch_add returns the old count, so this is the new one cut to 16 bits: after 65535 comes 0.
    return static_cast<std::uint16_t>(invokeCounter_.fetch_add(1) + 1);
}

std::uint16_t CstaAgente::FindDevice(const char* name) const {
    // With no device table, or for a number below 0 or at kNoDevice and above, the answer is
    // kNoDevice, so no real device number can be mistaken for it.
    if (devices_ == nullptr) return kNoDevice;
    const auto device = devices_->Find(name);
    if (!device || device->number < 0 || device->number >= kNoDevice) return kNoDevice;
    return static_cast<std::uint16_t>(device->number);
}

int CstaAgente::SendPabxRequest(std::uint32_t context, std::uint16_t code,
                                const std::uint16_t* data, std::uint16_t words) {
    return SendCtiMessage(ObjectId::APP_PABX_CTI, code, data, words, context);
}

// Erases the node when the process returns 0. The iterator is dead after that, so loops fetch the
// next one before calling.
void CstaAgente::OfferAnswer(std::list<OperationNode>::iterator it, std::uint16_t code,
                             const std::uint16_t* data, std::uint16_t words) {
    DebugPrintf("Chamando processo %d\n", it->process->InvokeId());
    if (it->process->OnMessagePabx(code, data, words) == 0) {
        DebugPrintf("OnCtiMessage1 %d\n", it->process->InvokeId());
        operations_.erase(it);
    }
}

void CstaAgente::OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                              const std::uint16_t* data, std::uint16_t words) {
    // Only the exchange's CTI application is heard, and nothing is done when the list lock cannot
    // be had.
    if (origin != ObjectId::APP_PABX_CTI) return;
    OperationsGuard guard(*this);
    if (!guard.Held()) return;  // the answer is dropped; its operation times out
    // Responses go to every operation whose transaction id matches. Other codes go only to the
    // first operation whose invoke id equals value.
    if (code == CtiCode::FRM_CTI_RSP) {
        // The answer of the request numbered `value`.
        DebugPrintf("CstaAgente::OnCtiMessage In origem %d %d %d \n", value & 0xFFFF, -1, value);
        for (auto it = operations_.begin(); it != operations_.end();) {
            auto next = std::next(it);
            if (it->process->TransactionId() == value) OfferAnswer(it, code, data, words);
            it = next;
        }
    } else {
        auto it = operations_.begin();
        while (it != operations_.end() && it->key != static_cast<std::int32_t>(value))
            ++it;
        DebugPrintf("CstaAgente::OnCtiMessage In origem %d %d %d \n", value & 0xFFFF,
                    it != operations_.end() ? it->process->InvokeId() : -1, value);
        if (it != operations_.end()) OfferAnswer(it, code, data, words);
    }
    DebugPrintf("CstaAgente::OnCtiMessage Out\n");
}

void CstaAgente::OnMonitorCtiMessage(std::uint32_t /*value*/, std::uint16_t origin,
                                     std::uint16_t /*destination*/, std::uint16_t code,
                                     const std::uint16_t* data, std::uint16_t words) {
    // Only events from the exchange reach OnEvent; a frame that CtiEvent cannot read is dropped.
    if (origin != ObjectId::APP_PABX_CTI || code != CtiCode::FRM_CTI_EVENT) return;
    CtiEvent event;
    if (!CtiEvent::Read(data, words, event)) return;
    OnEvent(event.callId, event.device, event.eventType, event.data.data(),
            static_cast<std::uint16_t>(event.data.size()));
}

void CstaAgente::OnEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                         const std::uint8_t* data, std::uint16_t length) {
    OperationsGuard guard(*this);
    // The agent's own make-call tracker sees the event before the held check, so it gets it even
    // when the lock failed.
    if (makeCalls_ == &ownMakeCalls_)
        ownMakeCalls_.Observe(callId, device, eventType, data, length);
    if (!guard.Held()) return;  // this client misses the event
    // Reset for each event before any operation sees it.
    eventCauseMark_ = 0;
    for (auto it = operations_.begin(); it != operations_.end();) {
        auto next = std::next(it);
        if (it->process->OnMessagePabx(callId, device, eventType, data, length) == 0) {
            DebugPrintf("OnEvent1 %d\n", it->process->InvokeId());
            operations_.erase(it);
        }
        it = next;
    }
    // A failed request goes to the operations only. Monitors stop being offered the event as soon
    // as stopMonitorWalk_ turns nonzero, and they stay in the list whatever they return.
    if (eventType == CtiEvento::CTI_EVT_REQUEST_FAILED) return;
    stopMonitorWalk_ = 0;
    for (auto it = monitors_.begin(); it != monitors_.end() && stopMonitorWalk_ == 0; ++it)
        it->process->OnMessagePabx(callId, device, eventType, data, length);
}

void CstaAgente::PostWake(std::uint64_t token) {
    // Splits the token low word first and posts it to this agent itself. For example,
    // 0x0004000300020001 goes out as 0001 0002 0003 0004.
    const std::uint16_t words[] = {
        static_cast<std::uint16_t>(token), static_cast<std::uint16_t>(token >> 16),
        static_cast<std::uint16_t>(token >> 32), static_cast<std::uint16_t>(token >> 48)};
    Send(MSG_APLICACAO, GetId(), GetId(), kWakeCode, words, 4);
}

void CstaAgente::OnAplicacao(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                             std::uint16_t words) {
    if (code != kWakeCode) {
        AplicacaoConectadaPabx::OnAplicacao(origin, code, data, words);
        return;
    }
    // A wake message counts only when it comes from this agent with all four words; the token is
    // rebuilt in the order PostWake split it.
    if (origin != GetId() || words < 4) return;
    const std::uint64_t token = std::uint64_t{data[0]} | (std::uint64_t{data[1]} << 16) |
                                (std::uint64_t{data[2]} << 32) | (std::uint64_t{data[3]} << 48);
    OperationsGuard guard(*this);
    if (!guard.Held()) return;  // the operation's own time-out ends it
    for (auto it = operations_.begin(); it != operations_.end();) {
        auto next = std::next(it);
        // Every operation sees the token, and those returning 0 are erased.
        if (it->process->OnWake(token) == 0) operations_.erase(it);
        it = next;
    }
}

void CstaAgente::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    OperationsGuard guard(*this);
    if (!guard.Held()) return;  // the operation timer is periodic: it comes again
    // Only the first operation with this timer id is offered the time-out, and the walk stops
    // there either way.
    for (auto it = operations_.begin(); it != operations_.end(); ++it) {
        if (it->process->TimerId() != timerId) continue;
        if (it->process->OnTimeOut() == 0) {
            DebugPrintf("OnTimer %d\n", it->process->InvokeId());
            operations_.erase(it);
        }
        return;
    }
}

// ---------------------------------------------------------------- exchange codes

std::uint32_t CstaAgente::MapDeviceType(std::uint32_t exchangeKind) {
    // Kinds not listed become 254; 4 and 7 both become 1.
    switch (exchangeKind) {
        case 2:
            return 0;
        case 3:
            return 7;
        case 4:
        case 7:
            return 1;
        case 5:
            return 2;
        case 6:
            return 6;
        case 27:
            return 5;
        case 30:
            return 8;
        case 32:
            return 10;
        case 103:
            return 4;
        case 106:
            return 3;
        default:
            return 254;
    }
}

std::uint32_t CstaAgente::MapCause(std::uint32_t exchangeValue) {
    // Listed values are translated and all others pass through unchanged: 11 becomes 6, while 9
    // stays 9.
    switch (exchangeValue) {
        case 7:
            return 1;
        case 8:
        case 11:
            return 6;
        case 12:
        case 13:
            return 4;
        default:
            return exchangeValue;
    }
}

#pragma once
// The CSTA state of one client: its association (ACSE), the service object of every invoke it
// has pending, its monitors, and the routing of the exchange's answers, CTI events and operation
// timers to them. CstaClient derives from it and supplies the transport (SendApdu).
//
// Threads: the client's APDUs (OnApdu) arrive on its receiving thread; the exchange's answers,
// events and the timers on the CSTA router's thread. Every change and every walk of the two lists
// holds the recursive LockOperationsList; service objects are started and called under it too,
// so an answer that comes back before its operation is listed waits for the listing.
//
// Answers of the exchange's CTI application are routed by their context: FRM_CTI_RSP to the
// pending operation whose transaction number it carries, every other answer to the operation
// whose invoke id it carries; one that matches no operation is dropped. Transaction numbers come
// from one counter shared by every agent, so they never repeat among pending operations, and a
// request-failed event (offered to every client) ends only the operation that sent the request.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiEventListner.h"
#include "Aplicativos/Cti/CtiPabxDevicesList.h"
#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/Csta/CstaMakeCallGate.h"
#include "Aplicativos/Interfaces/Csta/CstaProcesso.h"
#include "Aplicativos/Interfaces/Csta/OperationNode.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "MiddleWare/IdBuffer.h"
#include "RTOS/Lock.h"

class CstaAgente : public AplicacaoConectadaPabx, public CtiEventListner {
public:
    static constexpr std::uint32_t kLockWaitMs = 10000;
    static constexpr std::uint16_t kNoAssociation = 0xFFFF;
    static constexpr std::uint16_t kNoDevice = 0xFFFF;
    static constexpr std::uint16_t kNoCrossRef = 0xFFFF;
    static constexpr std::uint16_t kFirstCrossRef = 1;
    static constexpr std::uint16_t kLastCrossRef = 0xFFFE;
    // What one client may hold at once; beyond it an invoke is answered "service busy".
    static constexpr std::size_t kMaxOperations = 256;
    static constexpr std::size_t kMaxMonitors = 256;
    // The largest APDU the CSTA framing carries (a 16-bit length).
    static constexpr std::uint32_t kMaxApduBytes = 65535;
    // The association password until the server's setting says otherwise.
    static constexpr const char* kDefaultPassword = "6092";
    // The event-cause mark a make-call operation sets for the event it recognises.
    static constexpr std::uint32_t kCauseMarkMakeCall = 10;
    // MSG_APLICACAO code of an operation's wake, which the agent posts to itself: [token as four
    // words, low word first].
    static constexpr std::uint16_t kWakeCode = 0x5701;

    // CheckLogin answers.
    static constexpr int kLoginAbort = 0;
    static constexpr int kLoginAccept = 1;
    static constexpr int kLoginRefuse = 2;
    static constexpr int kLoginCtiDisabled = 3;

    CstaAgente(std::uint16_t id, Bridge* router);
    ~CstaAgente() override;

    // ---- transport (CstaClient)
    // Frames and sends one APDU; false when it could not be sent.
    virtual bool SendApdu(const std::uint8_t* data, std::uint32_t length) = 0;
    virtual int CheckLogin(std::uint16_t associationType, const std::string& user);
    virtual void OnAssociationEnd() = 0;
    virtual std::string AssociationPassword() const { return kDefaultPassword; }
    // Whether association requests of this client's peer and that user are held off now: an
    // AARQ is then refused without its password being looked at (an AARE that says so).
    virtual bool AssociationHeldOff(const std::string& /*user*/) { return false; }
    // A wrong association password, before the refusal is sent.
    virtual void OnWrongPassword(const std::string& /*user*/) {}
    // An AARQ was refused (its password was wrong, or `heldOff`), or accepted.
    virtual void OnAssociationRefused(bool /*heldOff*/) {}
    virtual void OnAssociationAccepted() {}

    // ---- the client's APDUs (receiving thread)
    // A1 ROSE, 60/62/64 ACSE; anything else is ignored.
    void OnApdu(const std::uint8_t* data, std::uint32_t length);
    void TratamentoDeAcse(const std::uint8_t* data, std::uint32_t length);
    void TratamentoDeRose(const std::uint8_t* data, std::uint32_t length);

    // ---- the exchange (router thread)
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;
    void OnMonitorCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t destination,
                             std::uint16_t code, const std::uint16_t* data,
                             std::uint16_t words) override;
    void OnCtiMessage(std::uint32_t value, std::uint16_t origin, std::uint16_t code,
                      const std::uint16_t* data, std::uint16_t words) override;
    void OnEvent(std::uint32_t callId, std::uint16_t device, std::uint16_t eventType,
                 const std::uint8_t* data, std::uint16_t length) override;
    // The wakes this agent posted to itself: every pending operation is offered the token.
    void OnAplicacao(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                     std::uint16_t words) override;

    // ---- for the services
    // 1, 2, ... 65535, 0, 1, ...: the invoke ids of the server's own invokes.
    std::uint16_t NextInvokeId();
    // The newest pending operation with that invoke id, or null (LockOperationsList held).
    CstaProcesso* FindOperation(std::int32_t invokeId);
    // The exchange's number of the device with that name; kNoDevice when none has it.
    std::uint16_t FindDevice(const char* name) const;
    bool IsCallKnown(std::uint32_t /*callId*/) const { return true; }
    // A MSG_CTI request to the exchange's CTI application (135) with `context`.
    int SendPabxRequest(std::uint32_t context, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words);
    bool CheckPassword(const std::string& user, const std::string& password) const;
    // Compares in full, whatever differs first, so the time taken tells nothing of the password.
    static bool SamePassword(const std::string& expected, const std::string& password);
    // What a connection without an association hears for one APDU, whether its client exists or
    // not: a ROSE invoke is rejected (no invoke id, or badly structured) or refused with the
    // security error; an RLRQ is answered with the RLRE; anything else (an ABRT, an AARQ, which
    // is the association's own business, an APDU that does not decode) gets nothing: empty.
    static std::vector<std::uint8_t> UnassociatedAnswer(const std::uint8_t* data,
                                                        std::uint32_t length);
    static std::uint32_t MapDeviceType(std::uint32_t exchangeKind);
    static std::uint32_t MapCause(std::uint32_t exchangeValue);
    // The counter every agent's requests are numbered from.
    static std::atomic<std::uint32_t>& TransactionCounter();

    // The make-call gate the make calls ask: the server's, shared by every client, once
    // ShareMakeCalls has been called; until then the agent's own, which it feeds with the
    // events it is handed.
    CstaMakeCallGate& MakeCalls() const { return *makeCalls_; }
    void ShareMakeCalls(CstaMakeCallGate* gate) {
        makeCalls_ = gate != nullptr ? gate : &ownMakeCalls_;
    }
    // Posts a wake for its operations to itself (any thread; it only sends a message): the
    // operation that asked for `token` takes it on the router's thread, under the lock.
    void PostWake(std::uint64_t token);

    // Monitors: cross-reference ids, and the list (each key at most once).
    std::uint16_t AllocCrossRefId();
    void FreeCrossRefId(std::uint16_t id);
    bool AddMonitor(std::unique_ptr<CstaProcesso> monitor, std::uint16_t key);
    // Deletes the monitor with that key; false when there is none.
    bool RemoveMonitor(std::uint16_t key);
    std::size_t MonitorCount();
    std::size_t OperationCount();
    std::size_t CrossRefIdsInUse() { return crossRefIds_.InUse(); }

    void StopMonitorWalk() { stopMonitorWalk_ = 1; }
    std::uint32_t EventCauseMark() const { return eventCauseMark_; }
    void SetEventCauseMark(std::uint32_t mark) { eventCauseMark_ = mark; }

    void SetDevices(const CtiPabxDevicesList* devices) { devices_ = devices; }

    // ---- association state
    bool IsAssociated() const { return associated_.load(); }
    std::uint16_t AssociationType() const { return associationType_.load(); }
    bool LoginOk() const { return loginOk_.load(); }
    // The user name of the last association request (any thread).
    std::string User() const;
    void SetLoginOk() { loginOk_.store(true); }

    // Holds LockOperationsList for a scope: waits at most kLockWaitMs, then prints
    // "LockOperationsList.Pend timeout" and gives up: Held() is then false, and the caller must
    // leave the lists alone (it drops what it was doing, or answers that it is busy).
    class OperationsGuard {
    public:
        explicit OperationsGuard(CstaAgente& agent);
        ~OperationsGuard();
        OperationsGuard(const OperationsGuard&) = delete;
        OperationsGuard& operator=(const OperationsGuard&) = delete;
        bool Held() const { return held_; }

    private:
        Lock& lock_;
        bool held_;
    };

    // The operation timer of the services started from now on (CstaProcesso's 8000 ms unless
    // set); tests of late answers shorten it.
    // The agent's own make-call gate keeps an owed call for twice that time.
    void SetOperationTimeoutMs(std::uint32_t ms) {
        operationTimeoutMs_.store(ms);
        ownMakeCalls_.SetWindowMs(2 * ms);
    }
    std::uint32_t OperationTimeoutMs() const { return operationTimeoutMs_.load(); }

    // How long OperationsGuard waits; tests shorten it.
    void SetLockWaitMs(std::uint32_t ms) { lockWaitMs_.store(ms); }
    // The lock itself, for tests that hold it from another thread.
    Lock& OperationsLock() { return lockOperationsList_; }

protected:
    // Every pending operation, then every monitor, unlinked and deleted. When the lock cannot be
    // had they stay, unless `evenWithoutLock` (the agent's end, when no other thread can be in
    // them any more).
    void DeleteOperationsAndMonitors(bool evenWithoutLock = false);

private:
    friend class AcseControler;

    void SetAssociationRequest(std::uint16_t type, const std::string& user,
                               const std::string& password);
    void ClearAssociation();
    // Reads an invoke's header: how far it got.
    static Rose::Decoded ReadInvoke(BER_Buffer& buffer, RoseHeader& header);
    // The answer of an invoke that is not served, whatever its operation: a Reject general
    // problem 2 for an invoke whose id could not be read (invoke id NULL), a Reject badly
    // structured without its operation, the security error without an association; empty for
    // an invoke to serve.
    static std::vector<std::uint8_t> InvokeRefusal(Rose::Decoded decoded, std::int32_t invokeId,
                                                   bool associated);
    void OfferAnswer(std::list<OperationNode>::iterator it, std::uint16_t code,
                     const std::uint16_t* data, std::uint16_t words);

    Lock lockOperationsList_;
    std::list<OperationNode> operations_;
    std::list<OperationNode> monitors_;
    IdBuffer crossRefIds_;
    const CtiPabxDevicesList* devices_ = nullptr;

    std::atomic<bool> associated_{false};
    std::atomic<std::uint16_t> associationType_{kNoAssociation};
    std::atomic<bool> loginOk_{false};
    mutable std::mutex userLock_;
    std::string user_;
    std::string password_;

    CstaMakeCallGate ownMakeCalls_;
    CstaMakeCallGate* makeCalls_ = &ownMakeCalls_;

    std::uint32_t stopMonitorWalk_ = 0;
    std::uint32_t eventCauseMark_ = 0;
    std::atomic<std::uint16_t> invokeCounter_{0};
    std::atomic<std::uint32_t> lockWaitMs_{kLockWaitMs};
    std::atomic<std::uint32_t> operationTimeoutMs_{CstaProcesso::kOperationTimeoutMs};
};

#pragma once
// The call events, a CHOICE by CallType: each alternative is a SEQUENCE of its fields, wrapped in
// [CONTEXT callType] constructed. Alternatives that share a shape share one record:
//   0 callCleared                    CallClearedEvent
//   1 conferenced, 13 transferred    ConferencedEvent
//   2 connectionCleared, 7 held, 11 retrieved   ConnectionClearedEvent
//   3 delivered, 5 established       DeliveredEvent
//   4 diverted                       DivertedEvent
//   6 failed, 8 networkReached       FailedEvent
//   9 originated                     OriginatedEvent
//   10 queued                        QueuedEvent
//   12 serviceInitiated              ServiceInitiatedEvent
// Optional fields are written only when set. Records are made on first use, so an event report
// carries only the record it needs.

#include <cstdint>
#include <memory>

#include "Aplicativos/Interfaces/Csta/Ber/BER_String.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallingDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionList.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/RedirectionDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

// The three optional fields that end most call events.
struct CallEventTail {
    LocalConnectionState localConnectionInfo;
    BER_String correlatorData;
    EventCause cause;
};

struct CallClearedEvent : CallEventTail {
    ConnectionID clearedCall;
};

// Conferenced (controller = confController, added = addedParty) and transferred
// (controller = transferringDevice, added = transferredDevice).
struct ConferencedEvent : CallEventTail {
    ConnectionID primaryOldCall;
    ConnectionID secondaryOldCall;
    SubjectDeviceID controller;
    SubjectDeviceID added;
    ConnectionList connections;
};

// Connection cleared (device = releasingDevice), held (holdingDevice), retrieved
// (retrievingDevice).
struct ConnectionClearedEvent : CallEventTail {
    ConnectionID connection;
    SubjectDeviceID device;
};

// Delivered (device = alertingDevice) and established (answeringDevice).
struct DeliveredEvent : CallEventTail {
    ConnectionID connection;
    SubjectDeviceID device;
    CallingDeviceID callingDevice;
    CalledDeviceID calledDevice;
    RedirectionDeviceID lastRedirectionDevice;
    ConnectionID originatingConnection;
};

struct DivertedEvent : CallEventTail {
    ConnectionID connection;  // optional
    SubjectDeviceID divertingDevice;
    SubjectDeviceID newDestination;
};

// Failed (device = failingDevice) and network reached (networkInterfaceUsed).
struct FailedEvent : CallEventTail {
    ConnectionID connection;
    SubjectDeviceID device;
    CalledDeviceID calledDevice;
};

struct OriginatedEvent : CallEventTail {
    ConnectionID originatedConnection;
    CallingDeviceID callingDevice;
    CalledDeviceID calledDevice;
    SubjectDeviceID subject;  // optional
};

struct QueuedEvent : CallEventTail {
    static constexpr std::uint16_t kAbsent = 0xFFFF;
    ConnectionID queuedConnection;
    SubjectDeviceID queue;
    CallingDeviceID callingDevice;
    CalledDeviceID calledDevice;
    RedirectionDeviceID lastRedirectionDevice;
    std::uint16_t numberQueued = kAbsent;  // [0]
    std::uint16_t callsInFront = kAbsent;  // [1]
};

struct ServiceInitiatedEvent {
    ConnectionID initiatedConnection;
    LocalConnectionState localConnectionInfo;
    EventCause cause;
};

class CstaCallEvents {
public:
    static constexpr std::uint32_t kNone = 255;
    static constexpr std::uint32_t kCallCleared = 0;
    static constexpr std::uint32_t kConferenced = 1;
    static constexpr std::uint32_t kConnectionCleared = 2;
    static constexpr std::uint32_t kDelivered = 3;
    static constexpr std::uint32_t kDiverted = 4;
    static constexpr std::uint32_t kEstablished = 5;
    static constexpr std::uint32_t kFailed = 6;
    static constexpr std::uint32_t kHeld = 7;
    static constexpr std::uint32_t kNetworkReached = 8;
    static constexpr std::uint32_t kOriginated = 9;
    static constexpr std::uint32_t kQueued = 10;
    static constexpr std::uint32_t kRetrieved = 11;
    static constexpr std::uint32_t kServiceInitiated = 12;
    static constexpr std::uint32_t kTransferred = 13;

    // The record of each shape, made on first use.
    CallClearedEvent& CallCleared() { return Get(callCleared_); }
    ConferencedEvent& Conferenced() { return Get(conferenced_); }
    ConnectionClearedEvent& ConnectionCleared() { return Get(connectionCleared_); }
    DeliveredEvent& Delivered() { return Get(delivered_); }
    DivertedEvent& Diverted() { return Get(diverted_); }
    FailedEvent& Failed() { return Get(failed_); }
    OriginatedEvent& Originated() { return Get(originated_); }
    QueuedEvent& Queued() { return Get(queued_); }
    ServiceInitiatedEvent& ServiceInitiated() { return Get(serviceInitiated_); }

    std::uint32_t callType = kNone;

private:
    template <typename T>
    static T& Get(std::unique_ptr<T>& record) {
        if (!record) record = std::make_unique<T>();
        return *record;
    }
    friend void Encode(BER_Buffer& buffer, const CstaCallEvents& value);

    std::unique_ptr<CallClearedEvent> callCleared_;
    std::unique_ptr<ConferencedEvent> conferenced_;
    std::unique_ptr<ConnectionClearedEvent> connectionCleared_;
    std::unique_ptr<DeliveredEvent> delivered_;
    std::unique_ptr<DivertedEvent> diverted_;
    std::unique_ptr<FailedEvent> failed_;
    std::unique_ptr<OriginatedEvent> originated_;
    std::unique_ptr<QueuedEvent> queued_;
    std::unique_ptr<ServiceInitiatedEvent> serviceInitiated_;
};

// The chosen alternative in its [CONTEXT callType] wrapper. No CallType throws
// CstaInternalError "Erro: Não foi definifo o CallType"; a CallType beyond the table writes an
// empty wrapper.
void Encode(BER_Buffer& buffer, const CstaCallEvents& value);

void Encode(BER_Buffer& buffer, const CallClearedEvent& value);
void Encode(BER_Buffer& buffer, const ConferencedEvent& value);
void Encode(BER_Buffer& buffer, const ConnectionClearedEvent& value);
void Encode(BER_Buffer& buffer, const DeliveredEvent& value);
void Encode(BER_Buffer& buffer, const DivertedEvent& value);
void Encode(BER_Buffer& buffer, const FailedEvent& value);
void Encode(BER_Buffer& buffer, const OriginatedEvent& value);
void Encode(BER_Buffer& buffer, const QueuedEvent& value);
void Encode(BER_Buffer& buffer, const ServiceInitiatedEvent& value);

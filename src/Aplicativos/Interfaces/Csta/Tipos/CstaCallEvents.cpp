/*
 * Writes a call event report. The alternative chosen by callType picks one shared record, whose
 * fields become a SEQUENCE wrapped in [CONTEXT callType]. Each record encoder writes the tail
 * first and its leading field last because the buffer fills backwards, then closes with
 * EndSequence on the mark taken before. Optional fields are skipped when unset; the others are
 * written unconditionally, even at their defaults. Callers set callType and fill the record of
 * that shape through its accessor; for example, a held event fills ConnectionCleared().
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaCallEvents.h"

#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaEventFields.h"

using csta::EncodeIfSet;

namespace {

// Written as cause, correlatorData, localConnectionInfo, so they read localConnectionInfo,
// correlatorData, cause.
void EncodeTail(BER_Buffer& b, const CallEventTail& tail) {
    EncodeIfSet(b, tail.cause);
    EncodeIfSet(b, tail.correlatorData);
    EncodeIfSet(b, tail.localConnectionInfo);
}

// A record made on first use; one never touched is encoded as a fresh one.
template <typename T>
void EncodeRecord(BER_Buffer& b, const std::unique_ptr<T>& record) {
    // A null record encodes a default T, so a callType whose record was never touched still writes
    // a full SEQUENCE of default values.
    if (record)
        Encode(b, *record);
    else
        Encode(b, T());
}

void EncodeU16IfSet(BER_Buffer& b, std::uint16_t value, std::uint32_t number) {
    // 0xFFFF marks the count as absent, so that value can never be sent.
    if (value == QueuedEvent::kAbsent) return;
    BER_EncodeInteger16(b, value);
    BER_EncodeTag(b, BER_Tag::kContext, false, number);
}

}  // namespace

void Encode(BER_Buffer& b, const CallClearedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    Encode(b, e.clearedCall);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const ConferencedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    // An empty list is left out rather than written as an empty SEQUENCE OF.
    if (!e.connections.IsEmpty()) Encode(b, e.connections);
    Encode(b, e.added);
    Encode(b, e.controller);
    EncodeIfSet(b, e.secondaryOldCall);
    Encode(b, e.primaryOldCall);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const ConnectionClearedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    Encode(b, e.device);
    Encode(b, e.connection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const DeliveredEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    EncodeIfSet(b, e.originatingConnection);
    Encode(b, e.lastRedirectionDevice);
    Encode(b, e.calledDevice);
    Encode(b, e.callingDevice);
    Encode(b, e.device);
    Encode(b, e.connection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const DivertedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    Encode(b, e.newDestination);
    Encode(b, e.divertingDevice);
    EncodeIfSet(b, e.connection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const FailedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    Encode(b, e.calledDevice);
    Encode(b, e.device);
    Encode(b, e.connection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const OriginatedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    EncodeIfSet(b, e.subject);
    Encode(b, e.calledDevice);
    Encode(b, e.callingDevice);
    Encode(b, e.originatedConnection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const QueuedEvent& e) {
    const std::uint32_t mark = b.Size();
    EncodeTail(b, e);
    // callsInFront [1] goes in before numberQueued [0], so the two read in tag order.
    EncodeU16IfSet(b, e.callsInFront, 1);
    EncodeU16IfSet(b, e.numberQueued, 0);
    Encode(b, e.lastRedirectionDevice);
    Encode(b, e.calledDevice);
    Encode(b, e.callingDevice);
    Encode(b, e.queue);
    Encode(b, e.queuedConnection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const ServiceInitiatedEvent& e) {
    const std::uint32_t mark = b.Size();
    // ServiceInitiatedEvent has no correlatorData, so it writes its own two optional fields
    // instead of the tail.
    EncodeIfSet(b, e.cause);
    EncodeIfSet(b, e.localConnectionInfo);
    Encode(b, e.initiatedConnection);
    csta::EndSequence(b, mark);
}

void Encode(BER_Buffer& b, const CstaCallEvents& v) {
    if (v.callType == CstaCallEvents::kNone)
        throw CstaInternalError("Erro: Não foi definifo o CallType");
    const std::uint32_t mark = b.Size();
    switch (v.callType) {
        case CstaCallEvents::kCallCleared:
            EncodeRecord(b, v.callCleared_);
            break;
        case CstaCallEvents::kConferenced:
        // Transferred shares the conferenced record: controller carries the transferring device
        // and added carries the transferred device.
        case CstaCallEvents::kTransferred:
            EncodeRecord(b, v.conferenced_);
            break;
        case CstaCallEvents::kConnectionCleared:
        case CstaCallEvents::kHeld:
        case CstaCallEvents::kRetrieved:
            EncodeRecord(b, v.connectionCleared_);
            break;
        case CstaCallEvents::kDelivered:
        case CstaCallEvents::kEstablished:
            EncodeRecord(b, v.delivered_);
            break;
        case CstaCallEvents::kDiverted:
            EncodeRecord(b, v.diverted_);
            break;
        case CstaCallEvents::kFailed:
        case CstaCallEvents::kNetworkReached:
            EncodeRecord(b, v.failed_);
            break;
        case CstaCallEvents::kOriginated:
            EncodeRecord(b, v.originated_);
            break;
        case CstaCallEvents::kQueued:
            EncodeRecord(b, v.queued_);
            break;
        case CstaCallEvents::kServiceInitiated:
            EncodeRecord(b, v.serviceInitiated_);
            break;
        // A callType above 13 writes no contents, leaving an empty wrapper.
        default:
            break;
    }
    csta::Wrap(b, mark, v.callType);
}

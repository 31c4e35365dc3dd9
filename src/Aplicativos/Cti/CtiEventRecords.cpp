/*
 * Decodes each event layout in sequence with a MessagesPabxToClient reader, in the order the
 * exchange writes the fields. After the last field, the reader's Short() result decides complete.
 * The conferenced record also loops over its announced parties. The request-failed record skips
 * the reader and reads its transaction number at a fixed byte offset.
 */
#include "Aplicativos/Cti/CtiEventRecords.h"

#include "Aplicativos/Cti/CtiBytes.h"
#include "Aplicativos/Cti/MessagesPabxToClient.h"

CtiConferencedEvent::CtiConferencedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    first = r.U32();
    callA = r.U32();
    callB = r.U32();
    devA = r.U16();
    nameA = r.Text();
    devB = r.U16();
    nameB = r.Text();
    devC = r.U16();
    nameC = r.Text();
    correlator = r.Text();
    count = r.U16();
    // Each party takes at least 3 bytes (its number and a NUL): the count cannot make the
    // reader go past the data, it only stops it there.
    for (std::uint32_t i = 0; i < count && r.Remaining() > 0; ++i) {
        CtiConferencedParty party;
        party.device = r.U16();
        // Party names are cut to kMaxPartyNameChars; the record's other texts are read with no
        // limit argument.
        party.name = r.Text(kMaxPartyNameChars);
        // A party whose fields ran short is dropped, so parties only ever holds whole entries.
        if (r.Short()) break;
        parties.push_back(std::move(party));
    }
    // Needs both an unshortened read and every announced party: count 3 with two whole parties
    // gives false.
    complete = !r.Short() && parties.size() == count;
}

CtiConnectionEvent::CtiConnectionEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    device = r.U16();
    name = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiDeliveredEvent::CtiDeliveredEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    devA = r.U16();
    devB = r.U16();
    // Only t[1]..t[8] are filled; t[0] stays empty so the indexes match the layout's t1..t8.
    for (int i = 1; i <= 8; ++i)
        t[i] = r.Text();
    complete = !r.Short();
}

CtiDivertedEvent::CtiDivertedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    devA = r.U16();
    devB = r.U16();
    nameA = r.Text();
    nameB = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiEstablishedEvent::CtiEstablishedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    flag = r.U16();
    // Read only so that device and the texts after it are taken from the right offsets.
    unused = r.U16();
    device = r.U16();
    for (int i = 1; i <= 8; ++i)
        t[i] = r.Text();
    complete = !r.Short();
}

CtiFailedEvent::CtiFailedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    device = r.U16();
    name = r.Text();
    called = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiNetworkReachedEvent::CtiNetworkReachedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    device = r.U16();
    trunk = r.Text();
    called = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiOriginatedEvent::CtiOriginatedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    unused = r.U16();
    subjectFlag = r.U16();
    originator = r.Text();
    calling = r.Text();
    subject = r.Text();
    called = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiQueuedEvent::CtiQueuedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    numberQueued = r.U32();
    unused1 = r.U16();
    unused2 = r.U16();
    t1 = r.Text();
    queue = r.Text();
    calling = r.Text();
    called = r.Text();
    lastRedirection = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiServiceInitiatedEvent::CtiServiceInitiatedEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    value = r.U16();
    text = r.Text();
    complete = !r.Short();
}

CtiTransferredEvent::CtiTransferredEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    cause = r.U32();
    state = r.U32();
    callA = r.U32();
    callB = r.U32();
    callC = r.U32();
    devX = r.U16();
    devY = r.U16();
    unused = r.U16();
    s1 = r.Text();
    s2 = r.Text();
    s3 = r.Text();
    correlator = r.Text();
    complete = !r.Short();
}

CtiPrivate0Event::CtiPrivate0Event(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    value = r.I16();
    text = r.Text();
    // this-> is needed because the constructor's data parameter hides the member of the same name.
    this->data = r.Text();
    complete = !r.Short();
}

CtiPrivate1Event::CtiPrivate1Event(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    device = r.U16();
    name = r.Text();
    complete = !r.Short();
}

CtiPrivate3Event::CtiPrivate3Event(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    value = r.U16();
    complete = !r.Short();
}

CtiMaintenanceEvent::CtiMaintenanceEvent(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    unused1 = r.U32();
    unused2 = r.U16();
    // Here the device arrives as text, not as the u16 most other records use.
    device = r.Text();
    complete = !r.Short();
}

CtiPrivate2Event::CtiPrivate2Event(const std::uint8_t* data, std::uint32_t length) {
    MessagesPabxToClient r(data, length);
    other = r.Text();
    device = r.Text();
    complete = !r.Short();
}

CtiRequestFailedEvent::CtiRequestFailedEvent(const std::uint8_t* data, std::uint32_t length) {
    // Uses the byte-based U32At, which gives 0 unless all four bytes lie inside length.
    transaction = CtiBytes::U32At(data, length, kTransactionOffset);
    // Bytes 8 to 11 must be present: a length of 12 is complete, 11 is not.
    complete = data != nullptr && length >= kTransactionOffset + 4;
}

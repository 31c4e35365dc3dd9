#pragma once
// The event data of FRM_CTI_EVENT, one record per layout, each filled by its constructor from
// (data, length) in the order the exchange writes the fields. Every reader stays inside `length`
// bytes: fields past the end are 0 or empty, and `complete` tells whether every field was there.
//
//   type  event                  layout
//    1    conferenced            u32, u32 callA, u32 callB, u16 devA, nameA, u16 devB, nameB,
//                                u16 devC, nameC, correlator, u16 count, count x {u16, name}
//    2    connection cleared     u32 cause, u32 state, u16 device, name, correlator
//    3    delivered              u32 cause, u32 state, u16 devA, u16 devB, t1..t8
//    4    diverted               u32 cause, u32 state, u16 devA, u16 devB, nameA, nameB,
//                                correlator
//    5    established            u32 cause, u16 flag, u16, u16 device, t1..t8
//    6    failed                 u32 cause, u32 state, u16 device, name, called, correlator
//    7    held                   as 2
//    8    network reached        u16 device, trunk, called, correlator
//    9    originated             u16, u16 subjectFlag, originator, calling, subject, called,
//                                correlator
//   10    queued                 u32 cause, u32 state, u32 numberQueued, u16, u16, t1, queue,
//                                calling, called, lastRedirection, correlator
//   11    retrieved              as 2
//   12    service initiated      u16, text
//   13    transferred            u32 cause, u32 state, u32 callA, u32 callB, u32 callC,
//                                u16 devX, u16 devY, u16, s1, s2, s3, correlator
//   14    private 0              i16, text, data
//   15    private 1              u16 device, name
//   50    private 3              u16 value
//   92/93 out of / back in service   u32, u16, device
//   94    private 2              other, device
//   95    request failed         bytes 8-11: the transaction number of the failed request

#include <cstdint>
#include <string>
#include <vector>

struct CtiEventRecord {
    bool complete = true;
};

struct CtiConferencedParty {
    std::uint16_t device = 0;
    std::string name;
};

struct CtiConferencedEvent : CtiEventRecord {
    // A listed party's name is kept to this many characters.
    static constexpr std::size_t kMaxPartyNameChars = 51;
    static constexpr std::uint32_t kNoCall = 0xFFFF;

    CtiConferencedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t first = 0;
    std::uint32_t callA = 0;
    std::uint32_t callB = 0;
    std::uint16_t devA = 0;
    std::string nameA;
    std::uint16_t devB = 0;
    std::string nameB;
    std::uint16_t devC = 0;
    std::string nameC;
    std::string correlator;
    std::uint16_t count = 0;                   // as the exchange sent it
    std::vector<CtiConferencedParty> parties;  // the parties really present
};

// Connection cleared, held and retrieved.
struct CtiConnectionEvent : CtiEventRecord {
    CtiConnectionEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint16_t device = 0;
    std::string name;
    std::string correlator;
};

struct CtiDeliveredEvent : CtiEventRecord {
    CtiDeliveredEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint16_t devA = 0;
    std::uint16_t devB = 0;
    std::string t[9];  // t[1] .. t[8]
};

struct CtiDivertedEvent : CtiEventRecord {
    CtiDivertedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint16_t devA = 0;
    std::uint16_t devB = 0;
    std::string nameA;
    std::string nameB;
    std::string correlator;
};

struct CtiEstablishedEvent : CtiEventRecord {
    CtiEstablishedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint16_t flag = 0;
    std::uint16_t unused = 0;
    std::uint16_t device = 0;
    std::string t[9];  // t[1] .. t[8]
};

struct CtiFailedEvent : CtiEventRecord {
    CtiFailedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint16_t device = 0;
    std::string name;
    std::string called;
    std::string correlator;
};

struct CtiNetworkReachedEvent : CtiEventRecord {
    CtiNetworkReachedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint16_t device = 0;
    std::string trunk;
    std::string called;
    std::string correlator;
};

struct CtiOriginatedEvent : CtiEventRecord {
    static constexpr std::uint16_t kNoSubject = 0xFFFF;

    CtiOriginatedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint16_t unused = 0;
    std::uint16_t subjectFlag = 0;
    std::string originator;
    std::string calling;
    std::string subject;
    std::string called;
    std::string correlator;
};

struct CtiQueuedEvent : CtiEventRecord {
    CtiQueuedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint32_t numberQueued = 0;
    std::uint16_t unused1 = 0;
    std::uint16_t unused2 = 0;
    std::string t1;
    std::string queue;
    std::string calling;
    std::string called;
    std::string lastRedirection;
    std::string correlator;
};

struct CtiServiceInitiatedEvent : CtiEventRecord {
    CtiServiceInitiatedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint16_t value = 0;
    std::string text;
};

struct CtiTransferredEvent : CtiEventRecord {
    CtiTransferredEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t cause = 0;
    std::uint32_t state = 0;
    std::uint32_t callA = 0;
    std::uint32_t callB = 0;
    std::uint32_t callC = 0;
    std::uint16_t devX = 0;
    std::uint16_t devY = 0;
    std::uint16_t unused = 0;
    std::string s1;
    std::string s2;
    std::string s3;
    std::string correlator;
};

struct CtiPrivate0Event : CtiEventRecord {
    CtiPrivate0Event(const std::uint8_t* data, std::uint32_t length);

    std::int16_t value = 0;
    std::string text;
    std::string data;
};

struct CtiPrivate1Event : CtiEventRecord {
    CtiPrivate1Event(const std::uint8_t* data, std::uint32_t length);

    std::uint16_t device = 0;
    std::string name;
};

struct CtiPrivate3Event : CtiEventRecord {
    CtiPrivate3Event(const std::uint8_t* data, std::uint32_t length);

    std::uint16_t value = 0;
};

// Out of service (92) and back in service (93).
struct CtiMaintenanceEvent : CtiEventRecord {
    CtiMaintenanceEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t unused1 = 0;
    std::uint16_t unused2 = 0;
    std::string device;
};

struct CtiPrivate2Event : CtiEventRecord {
    CtiPrivate2Event(const std::uint8_t* data, std::uint32_t length);

    std::string other;
    std::string device;
};

struct CtiRequestFailedEvent : CtiEventRecord {
    static constexpr std::uint32_t kTransactionOffset = 8;

    CtiRequestFailedEvent(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t transaction = 0;
};

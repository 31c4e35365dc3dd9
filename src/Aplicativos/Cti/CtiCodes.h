#pragma once
// The codes of the exchange's CTI application (object 135): MSG_CTI message codes and the event
// types of FRM_CTI_EVENT. A MSG_CTI message carries a u32 context as its last two payload words
// (low word first); the exchange echoes a request's context in its answer.
//
//   code  name                              direction  context           payload words
//    1    FRM_CTI_EVENT                     from       not used          event record
//    2    FRM_CTI_DEVICES_EXISTENTES        to         0 / invoke id     none
//    3    FRM_CTI_DEVICES_EXISTENTES_RSP    from       as the request    16 per device
//    4    FRM_CTI_SNAPSHOT_DEVICE           to         invoke id         13
//    5    FRM_CTI_SNAPSHOT_DEVICE_RSP       from       invoke id         16 per entry
//    6    FRM_CTI_SNAPSHOT_CALL             to         invoke id         2
//    7    FRM_CTI_SNAPSHOT_CALL_RSP         from       invoke id         2 + 16 per entry
//    8    FRM_CTI_ESCAPE                    both       invoke id         2
//   11    FRM_CTI_RSP                       from       the request's     answer record
//   12-31 the call-control requests         to         transaction no.   per service
//   32    FRM_CTI_MONITOR_START             to         0xFFFF            1
//
// Numbers inside the payloads are little-endian bytes of the payload words.

#include <cstdint>

namespace CtiCode {
constexpr std::uint16_t FRM_CTI_EVENT = 1;
constexpr std::uint16_t FRM_CTI_DEVICES_EXISTENTES = 2;
constexpr std::uint16_t FRM_CTI_DEVICES_EXISTENTES_RSP = 3;
constexpr std::uint16_t FRM_CTI_SNAPSHOT_DEVICE = 4;
constexpr std::uint16_t FRM_CTI_SNAPSHOT_DEVICE_RSP = 5;
constexpr std::uint16_t FRM_CTI_SNAPSHOT_CALL = 6;
constexpr std::uint16_t FRM_CTI_SNAPSHOT_CALL_RSP = 7;
constexpr std::uint16_t FRM_CTI_ESCAPE = 8;
constexpr std::uint16_t FRM_CTI_RSP = 11;
constexpr std::uint16_t FRM_CTI_ALTERNATE_CALL = 12;
constexpr std::uint16_t FRM_CTI_ANSWER_CALL = 13;
constexpr std::uint16_t FRM_CTI_CLEAR_CONNECTION = 14;
constexpr std::uint16_t FRM_CTI_CONFERENCE_CALL = 15;
constexpr std::uint16_t FRM_CTI_CONSULTATION_CALL = 17;
constexpr std::uint16_t FRM_CTI_HOLD_CALL = 18;
constexpr std::uint16_t FRM_CTI_MAKE_CALL = 19;
constexpr std::uint16_t FRM_CTI_PARK_CALL = 21;
constexpr std::uint16_t FRM_CTI_DEFLECT_CALL = 22;
constexpr std::uint16_t FRM_CTI_DIRECTED_PICKUP = 24;
constexpr std::uint16_t FRM_CTI_GROUP_PICKUP = 25;
constexpr std::uint16_t FRM_CTI_RECONNECT_CALL = 26;
constexpr std::uint16_t FRM_CTI_RETRIEVE_CALL = 27;
constexpr std::uint16_t FRM_CTI_SEND_DTMF = 28;
constexpr std::uint16_t FRM_CTI_TRANSFER_CALL = 29;
constexpr std::uint16_t FRM_CTI_SINGLE_STEP_TRANSFER = 30;
constexpr std::uint16_t FRM_CTI_ASSOCIATE_DATA = 31;
constexpr std::uint16_t FRM_CTI_MONITOR_START = 32;

// The context of FRM_CTI_MONITOR_START.
constexpr std::uint32_t kMonitorStartContext = 0xFFFF;
}  // namespace CtiCode

namespace CtiEvento {
constexpr std::uint16_t CTI_EVT_CALL_CLEARED = 0;
constexpr std::uint16_t CTI_EVT_CONFERENCED = 1;
constexpr std::uint16_t CTI_EVT_CONNECTION_CLEARED = 2;
constexpr std::uint16_t CTI_EVT_DELIVERED = 3;
constexpr std::uint16_t CTI_EVT_DIVERTED = 4;
constexpr std::uint16_t CTI_EVT_ESTABLISHED = 5;
constexpr std::uint16_t CTI_EVT_FAILED = 6;
constexpr std::uint16_t CTI_EVT_HELD = 7;
constexpr std::uint16_t CTI_EVT_NETWORK_REACHED = 8;
constexpr std::uint16_t CTI_EVT_ORIGINATED = 9;
constexpr std::uint16_t CTI_EVT_QUEUED = 10;
constexpr std::uint16_t CTI_EVT_RETRIEVED = 11;
constexpr std::uint16_t CTI_EVT_SERVICE_INITIATED = 12;
constexpr std::uint16_t CTI_EVT_TRANSFERRED = 13;
constexpr std::uint16_t CTI_EVT_PRIVATE_0 = 14;
constexpr std::uint16_t CTI_EVT_PRIVATE_1 = 15;
constexpr std::uint16_t CTI_EVT_PRIVATE_3 = 50;
constexpr std::uint16_t CTI_EVT_OUT_OF_SERVICE = 92;
constexpr std::uint16_t CTI_EVT_BACK_IN_SERVICE = 93;
constexpr std::uint16_t CTI_EVT_PRIVATE_2 = 94;
constexpr std::uint16_t CTI_EVT_REQUEST_FAILED = 95;
}  // namespace CtiEvento

/*
 * Builds, once, the golden table of CSTA vectors: each entry pairs a name with an optional encode
 * lambda that writes a value built in code, an optional reencode from RoundTrip that reads those
 * octets and writes them again, the expected hex, a schema name, a JSON rendering of the value
 * and, for one entry, a note. Build fills the first entries itself and then calls AddRoseAndAcse,
 * AddListsAndChoices and AddEvents, and CstaGoldenVectors keeps the result for every later caller.
 * Entries with an empty encode are octets only the decoders read: the golden test skips them and
 * the dump prints their table octets.
 */
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseAARE.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseABRT.h"
#include "Aplicativos/Interfaces/Csta/Tipos/AcseRLRE.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallingDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionList.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReject.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaReturnError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DeviceType.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventReportArgument.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/QueryDeviceInformation.h"
#include "Aplicativos/Interfaces/Csta/Tipos/RedirectionDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/Rose.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotCallData.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SnapshotDeviceData.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

namespace {

// With digits null the device is left unset; otherwise the digits become the static dialing number
// shown in the JSON as staticID.
ConnectionID Connection(std::uint32_t call, const char* digits) {
    ConnectionID c;
    c.call = call;
    if (digits != nullptr) c.device.SetText(digits);
    return c;
}

// Fills one device entry of the private answer list on the heap and returns it for AddDevice; the
// two-device entry shows these are written in the order they were added.
PrivateDeviceEntry* Entry(std::uint32_t type, const char* name, bool flag, std::int32_t number) {
    auto* e = new PrivateDeviceEntry;
    e->deviceType = type;
    e->name.Set(name);
    e->flag = flag;
    e->deviceNumber = number;
    return e;
}

// Copies the octets of an answer built in a buffer of its own.
void Append(BER_Buffer& b, const CstaResult& r) {
    b.PutBytes(r.Data(), r.Size());
}

// Appends the ROSE answers our encoders write and the ACSE messages; the last three ACSE entries,
// AARQ, RLRQ and the received ABRT, have no encode and are only read.
void AddRoseAndAcse(std::vector<CstaVector>& v) {
    // ---- ROSE
    v.push_back({"invoke of an event report",
                 [](BER_Buffer& b) {
                     // The argument is written before EncodeInvoke is called, yet its NULL, 05 00,
                     // comes last in the expected octets, so EncodeInvoke puts the header around
                     // what the buffer already holds; invoke id 5 and opcode 21 appear as 02 01 05
                     // and 02 01 15.
                     BER_EncodeNullType(b);
                     Rose::EncodeInvoke(b, RoseHeader{5, 21});
                 },
                 {},
                 "A1 08 02 01 05 02 01 15 05 00",
                 "Invoke",
                 R"({"invokeId": 5, "opcode": 21, "argument": "0x0500"})"});
    v.push_back({"invoke with an invoke id above 16 bits",
                 [](BER_Buffer& b) {
                     BER_EncodeNullType(b);
                     // 70000 is 0x011170, so the invoke id takes three content octets: 02 03 01 11
                     // 70.
                     Rose::EncodeInvoke(b, RoseHeader{70000, 21});
                 },
                 {},
                 "A1 0A 02 03 01 11 70 02 01 15 05 00",
                 "Invoke",
                 R"({"invokeId": 70000, "opcode": 21, "argument": "0x0500"})"});
    v.push_back({"return result with a result",
                 [](BER_Buffer& b) {
                     BER_EncodeNullType(b);
                     // The result wraps the opcode and the argument in a SEQUENCE: 30 05 holds
                     // opcode 75 as 02 01 4B followed by the NULL.
                     Rose::EncodeReturnResult(b, RoseHeader{5, 75});
                 },
                 {},
                 "A2 0A 02 01 05 30 05 02 01 4B 05 00",
                 "ReturnResult",
                 R"({"invokeId": 5, "result": {"opcode": 75, "result": "0x0500"}})"});
    v.push_back({"return result without a result, invoke id 128",
                 [](BER_Buffer& b) {
                     // With nothing in the buffer the result SEQUENCE holds only the opcode. 128
                     // takes two octets, 00 80, because a lone 80 would read as a negative
                     // INTEGER.
                     Rose::EncodeReturnResult(b, RoseHeader{128, 10});
                 },
                 {},
                 "A2 09 02 02 00 80 30 03 02 01 0A",
                 "ReturnResult",
                 R"({"invokeId": 128, "result": {"opcode": 10}})"});
    // CstaReturnError's second argument picks the context tag of the parameter and its third the
    // value: 6 and 0 give 86 01 00. The error value is written as 1 in each of these four entries.
    v.push_back({"return error security",
                 [](BER_Buffer& b) { Append(b, CstaReturnError(5, 6, 0)); },
                 {},
                 "A3 09 02 01 05 02 01 01 86 01 00",
                 "ReturnError",
                 R"({"invokeId": 5, "errorValue": 1, "parameter": {"security": 0}})"});
    // Invoke id 300 is 0x012C, written 02 02 01 2C; tag 3 with value 1 gives 83 01 01.
    v.push_back({"return error system resource for invoke id 300",
                 [](BER_Buffer& b) { Append(b, CstaReturnError(300, 3, 1)); },
                 {},
                 "A3 0A 02 02 01 2C 02 01 01 83 01 01",
                 "ReturnError",
                 R"({"invokeId": 300, "errorValue": 1, "parameter": {"systemResource": 1}})"});
    // Tag 7 is written with no contents, 87 00, so the value 9 does not appear in the octets.
    v.push_back({"return error unspecified",
                 [](BER_Buffer& b) { Append(b, CstaReturnError(5, 7, 9)); },
                 {},
                 "A3 08 02 01 05 02 01 01 87 00",
                 "ReturnError",
                 R"({"invokeId": 5, "errorValue": 1, "parameter": {"unspecified": null}})"});
    // 300 does not fit one octet and only its low eight bits stay: 300 - 256 = 44, which is 2C.
    v.push_back({"return error value cut to 8 bits",
                 [](BER_Buffer& b) { Append(b, CstaReturnError(5, 1, 300)); },
                 {},
                 "A3 09 02 01 05 02 01 01 81 01 2C",
                 "ReturnError",
                 R"({"invokeId": 5, "errorValue": 1, "parameter": {"operational": 44}})"});
    // CstaReject with two arguments writes the second as the invoke problem under [1], here 81 01
    // 01.
    v.push_back({"reject unrecognized operation",
                 [](BER_Buffer& b) { Append(b, CstaReject(5, 1)); },
                 {},
                 "A4 06 02 01 05 81 01 01",
                 "Reject",
                 R"({"invokeId": 5, "problem": {"invoke": 1}})"});
    // With three arguments the second becomes the general problem under [0], 80 01 02, and the
    // third, 255, is not written.
    v.push_back({"reject badly structured",
                 [](BER_Buffer& b) { Append(b, CstaReject(5, 2, 255)); },
                 {},
                 "A4 06 02 01 05 80 01 02",
                 "Reject",
                 R"({"invokeId": 5, "problem": {"general": 2}})"});
    // A CstaRejectProblem from Invoke(3) has no general part, so the reject carries invoke problem
    // 3 under [1]; 100000 is 0x0186A0, three octets.
    v.push_back({"reject from a problem without general part",
                 [](BER_Buffer& b) { Append(b, CstaReject(100000, CstaRejectProblem::Invoke(3))); },
                 {},
                 "A4 08 02 03 01 86 A0 81 01 03",
                 "Reject",
                 R"({"invokeId": 100000, "problem": {"invoke": 3}})"});
    // A negative invoke id is written in two's complement: -2 is the single octet FE.
    v.push_back({"reject of a negative invoke id",
                 [](BER_Buffer& b) { Append(b, CstaReject(-2, 1)); },
                 {},
                 "A4 06 02 01 FE 81 01 01",
                 "Reject",
                 R"({"invokeId": -2, "problem": {"invoke": 1}})"});
    // ---- ACSE
    v.push_back({"accepting AARE",
                 [](BER_Buffer& b) { Encode(b, AcseAARE::Accepting()); },
                 {},
                 "61 28 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 82 03 02 01 00 "
                 "83 05 81 03 02 01 00 AA 0B A2 09 A0 07 30 05 02 03 00 FF FF",
                 "AARE",
                 R"({"protocolVersion": "1", "applicationContext": "iso.3.12.0.218.200",
                     "result": "0x020100", "diagnostic": "0x8103020100",
                     "respondingAuthentication": {"external": {"encoding": {"type": 65535}}}})"});
    // The refusing AARE differs from the accepting one only in the last octet of the result, 00
    // against 02, and of the diagnostic, 00 against 0D.
    v.push_back({"refusing AARE",
                 [](BER_Buffer& b) { Encode(b, AcseAARE::Refusing()); },
                 {},
                 "61 28 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 82 03 02 01 02 "
                 "83 05 81 03 02 01 0D AA 0B A2 09 A0 07 30 05 02 03 00 FF FF",
                 "AARE",
                 R"({"protocolVersion": "1", "applicationContext": "iso.3.12.0.218.200",
                     "result": "0x020102", "diagnostic": "0x810302010d",
                     "respondingAuthentication": {"external": {"encoding": {"type": 65535}}}})"});
    // Both are default-built: RLRE carries reason 0 and the written ABRT carries source 1.
    v.push_back({"RLRE",
                 [](BER_Buffer& b) { Encode(b, AcseRLRE()); },
                 {},
                 "63 03 80 01 00",
                 "RLRE",
                 R"({"reason": 0})"});
    v.push_back({"ABRT written",
                 [](BER_Buffer& b) { Encode(b, AcseABRT()); },
                 {},
                 "64 03 80 01 01",
                 "ABRT",
                 R"({"source": 1})"});
    // With encode and reencode both empty this entry is only read: the golden test skips it and
    // the dump prints the table octets as they stand.
    v.push_back({"AARQ with login and user information",
                 {},
                 {},
                 "60 4E 80 02 07 80 A1 09 06 07 2B 0C 00 81 5A 81 48 8A 02 06 40 "
                 "AC 12 A2 10 A0 0E 30 0C 02 01 00 04 01 61 04 04 36 30 39 32 "
                 "BE 25 28 23 06 07 2B 0C 00 81 5A 81 48 A0 18 30 16 03 02 06 C0 "
                 "30 06 80 04 03 FF FF F8 30 08 81 06 02 FF FF FF FF FC",
                 "AARQ",
                 R"({"protocolVersion": "1", "applicationContext": "iso.3.12.0.218.200",
                     "senderRequirements": "01",
                     "callingAuthentication": {"external": {"encoding":
                         {"type": 0, "user": "a", "password": "6092"}}},
                     "userInformation": [{"directReference": "iso.3.12.0.218.200",
                         "encoding": {"version": "11",
                             "services1": {"s0": "111111111111111111111"},
                             "services2": {"s1": "11111111111111111111111111111111111111"}}}]})"});
    // The received ABRT carries source 0 where the written one carries 1, so the two entries cover
    // both values.
    v.push_back({"RLRQ", {}, {}, "62 03 80 01 00", "RLRQ", R"({"reason": 0})"});
    v.push_back({"ABRT received", {}, {}, "64 03 80 01 00", "ABRT", R"({"source": 0})"});
}

// The new connection takes call and, for call 1, device A, otherwise E; the old one takes call + 1
// and C, otherwise F. Item(true, "B", true, 1) thus gives new 1/A, endpoint B and old 2/C.
ConnectionListItem* Item(bool withNew, const char* endpoint, bool withOld, std::uint32_t call) {
    auto* item = new ConnectionListItem;
    if (withNew) item->newConnection = Connection(call, call == 1 ? "A" : "E");
    if (endpoint != nullptr) item->endpoint.SetText(endpoint);
    if (withOld) item->oldConnection = Connection(call + 1, call == 1 ? "C" : "F");
    return item;
}

// Appends lists and choices the server writes, then choices that are only read and so have no
// encode lambda.
void AddListsAndChoices(std::vector<CstaVector>& v) {
    // ---- lists written by the server
    v.push_back(
        {"connection list of three kinds of item",
         [](BER_Buffer& b) {
             ConnectionList l;
             // The three items have all three parts, the endpoint alone, and new and old without
             // an endpoint; the JSON names them all, endpoint and newAndOld, and the octets keep
             // the order of Add.
             l.Add(Item(true, "B", true, 1));
             l.Add(Item(false, "D", false, 0));
             l.Add(Item(true, nullptr, true, 3));
             Encode(b, l);
         },
         {},
         "30 3C A6 1B 30 19 6B 09 82 04 00 00 00 01 80 01 41 80 01 42 "
         "6B 09 82 04 00 00 00 02 80 01 43 A1 03 80 01 44 A4 18 30 16 "
         "6B 09 82 04 00 00 00 03 80 01 45 6B 09 82 04 00 00 00 04 80 01 46",
         "ConnectionList",
         R"([{"all": {"new": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}},
                              "endpoint": {"dialingNumber": "B"},
                              "old": {"call": "0x00000002", "device": {"staticID": {"dialingNumber": "C"}}}}},
                     {"endpoint": {"dialingNumber": "D"}},
                     {"newAndOld": {"new": {"call": "0x00000003", "device": {"staticID": {"dialingNumber": "E"}}},
                                    "old": {"call": "0x00000004", "device": {"staticID": {"dialingNumber": "F"}}}}}])"});
    // An empty list still writes its SEQUENCE, 30 00, and prints as [].
    v.push_back({"empty connection list",
                 [](BER_Buffer& b) { Encode(b, ConnectionList()); },
                 {},
                 "30 00",
                 "ConnectionList",
                 "[]"});
    v.push_back({"query answer boolean",
                 [](BER_Buffer& b) {
                     QueryDeviceInformation q;
                     // The choice number becomes the context tag: choice 0 with flag gives 80 01
                     // FF and choice 5 with value 300 gives 85 02 01 2C, and the JSON keys b0 and
                     // n5 carry the same number.
                     q.choice = 0;
                     q.flag = true;
                     Encode(b, q);
                 },
                 {},
                 "80 01 FF",
                 "QueryDeviceInformation",
                 R"({"b0": true})"});
    v.push_back({"query answer number",
                 [](BER_Buffer& b) {
                     QueryDeviceInformation q;
                     q.choice = 5;
                     q.value = 300;
                     Encode(b, q);
                 },
                 {},
                 "85 02 01 2C",
                 "QueryDeviceInformation",
                 R"({"n5": 300})"});
    v.push_back({"query answer with every forwarding off",
                 [](BER_Buffer& b) {
                     QueryDeviceInformation q;
                     // With every forwarding off nothing is listed, leaving the constructed [2]
                     // empty.
                     q.choice = QueryDeviceInformation::kForwarding;
                     Encode(b, q);
                 },
                 {},
                 "A2 00",
                 "QueryDeviceInformation",
                 R"({"forwarding": []})"});
    v.push_back(
        {"query answer with two forwardings on",
         [](BER_Buffer& b) {
             QueryDeviceInformation q;
             q.choice = QueryDeviceInformation::kForwarding;
             // Only the two slots turned on are written, slot 7 ahead of slot 0 in the octets;
             // slot 7 has no number, so its entry holds only the type, and slot 0's type is
             // written as 0.
             q.forwarding.slots[0].forwardingType.off = false;
             q.forwarding.slots[0].forwardDN.Set("1");
             q.forwarding.slots[7].forwardingType.off = false;
             Encode(b, q);
         },
         {},
         "A2 0D 30 03 0A 01 0A 30 06 0A 01 00 16 01 31",
         "QueryDeviceInformation",
         R"({"forwarding": [{"forwardingType": 10}, {"forwardingType": 0, "forwardDN": "1"}]})"});
    v.push_back({"query answer device information",
                 [](BER_Buffer& b) {
                     QueryDeviceInformation q;
                     q.choice = QueryDeviceInformation::kDeviceInfo;
                     // deviceClass flags[0] gives the BIT STRING 03 02 03 80: three unused bits,
                     // and 80 leaves the five bits 10000 shown in the JSON.
                     q.deviceInfo.deviceID.SetText("2001");
                     q.deviceInfo.deviceType.value = 0;
                     q.deviceInfo.deviceClass.flags[0] = true;
                     Encode(b, q);
                 },
                 {},
                 "A4 0D 80 04 32 30 30 31 0A 01 00 03 02 03 80",
                 "QueryDeviceInformation",
                 R"({"deviceInfo": {"deviceID": {"dialingNumber": "2001"}, "deviceType": 0,
                                   "deviceClass": "10000"}})"});
    v.push_back({"compound call state",
                 [](BER_Buffer& b) {
                     CallState c;
                     // Connected, 3, is added before initiated, 1, but the octets hold 1 then 3,
                     // so compound states are written in the reverse of the order of Add.
                     auto* connected = new LocalConnectionState;
                     connected->value = 3;
                     auto* initiated = new LocalConnectionState;
                     initiated->value = 1;
                     c.Add(connected);
                     c.Add(initiated);
                     Encode(b, c);
                 },
                 {},
                 "A0 06 4E 01 01 4E 01 03",
                 "CallState",
                 R"({"compound": [1, 3]})"});
    v.push_back({"simple call state",
                 [](BER_Buffer& b) {
                     CallState c;
                     // SimpleCallStateOf(3, 3) is expected to give 0x33, which is 51, the value
                     // the device snapshot entry sets directly.
                     c.simple = SimpleCallStateOf(3, 3);
                     Encode(b, c);
                 },
                 {},
                 "81 01 33",
                 "CallState",
                 R"({"simple": 51})"});
    v.push_back({"unknown call state",
                 [](BER_Buffer& b) { Encode(b, CallState()); },
                 {},
                 "82 00",
                 "CallState",
                 R"({"unknown": null})"});
    v.push_back(
        {"snapshot of a device with two calls",
         [](BER_Buffer& b) {
             SnapshotDeviceData d;
             // x, call 1 with A, is added before y, call 2 with B, yet y comes first in the
             // octets, the same reversal as the compound call state. Unset parts are still
             // written: y's call state as unknown, 82 00, and x's media class as five clear bits,
             // 03 02 03 00.
             auto* x = new SnapshotDeviceResponseInfo;
             x->connectionIdentifier = Connection(1, "A");
             x->localCallState.simple = 51;
             auto* y = new SnapshotDeviceResponseInfo;
             y->connectionIdentifier = Connection(2, "B");
             y->mediaCallCharacteristics.mediaClass.flags[0] = true;
             d.Add(x);
             d.Add(y);
             Encode(b, d);
         },
         {},
         "76 2B 30 13 6B 09 82 04 00 00 00 02 80 01 42 82 00 30 04 03 02 03 80 "
         "30 14 6B 09 82 04 00 00 00 01 80 01 41 81 01 33 30 04 03 02 03 00",
         "SnapshotDeviceData",
         R"([{"connection": {"call": "0x00000002", "device": {"staticID": {"dialingNumber": "B"}}},
                      "callState": {"unknown": null}, "media": {"mediaClass": "10000"}},
                     {"connection": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}},
                      "callState": {"simple": 51}, "media": {"mediaClass": "00000"}}])"});
    v.push_back({"snapshot of a call with one device",
                 [](BER_Buffer& b) {
                     SnapshotCallData d;
                     // deviceOnCall and the device inside callIdentifier both hold 2001, and
                     // localConnectionState 3 is the last element, 4E 01 03.
                     auto* x = new SnapshotCallResponseInfo;
                     x->deviceOnCall.SetDialingNumber("2001");
                     x->callIdentifier = Connection(1, "2001");
                     x->mediaCallCharacteristics.mediaClass.flags[0] = true;
                     x->localConnectionState.value = 3;
                     d.Add(x);
                     Encode(b, d);
                 },
                 {},
                 "77 21 30 1F 63 06 80 04 32 30 30 31 6B 0C 82 04 00 00 00 01 80 04 32 30 30 31 "
                 "30 04 03 02 03 80 4E 01 03",
                 "SnapshotCallData",
                 R"([{"deviceOnCall": {"deviceIdentifier": {"dialingNumber": "2001"}},
                      "callIdentifier": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "2001"}}},
                      "media": {"mediaClass": "10000"}, "localConnectionState": 3}])"});
    // ---- choices the server reads
    v.push_back(
        {"connection pair of both",
         {},
         {},
         "A2 16 6B 09 82 04 00 00 00 01 80 01 41 6B 09 82 04 00 00 00 02 80 01 42",
         "ConnectionPair",
         R"({"both": {"first": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}},
                              "second": {"call": "0x00000002", "device": {"staticID": {"dialingNumber": "B"}}}}})"});
    // The [0] form holds one connection's contents directly, without their own 6B identifier,
    // while the both form above holds two whole ConnectionIDs.
    v.push_back(
        {"connection pair of the first",
         {},
         {},
         "A0 09 82 04 00 00 00 01 80 01 41",
         "ConnectionPair",
         R"({"first": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}}})"});
    // Forwarding type 4 here is kind 2 with off clear under the kind * 2 + off rule that
    // ForwardingType keeps.
    v.push_back({"set feature forwarding",
                 {},
                 {},
                 "A2 06 0A 01 04 16 01 31",
                 "SetDeviceFeature",
                 R"({"forward": {"forwardingType": 4, "forwardDN": "1"}})"});
    // The agent login is wrapped twice, [3] then [0], and holds the agent ID under [10], the
    // password under [11] and the device under [0].
    v.push_back({"set feature agent login",
                 {},
                 {},
                 "A3 0D A0 0B 8A 02 31 32 8B 02 70 77 80 01 35",
                 "SetDeviceFeature",
                 R"({"agent": {"request": {"agentID": "12", "agentPassword": "pw",
                                           "agentDevice": {"dialingNumber": "5"}}}})"});
    // Number and flag alternatives follow the same rule as the query answers: the tag number gives
    // the JSON key, n8 and b0.
    v.push_back(
        {"set feature number", {}, {}, "88 02 01 2C", "SetDeviceFeature", R"({"n8": 300})"});
    v.push_back(
        {"set feature do not disturb", {}, {}, "80 01 FF", "SetDeviceFeature", R"({"b0": true})"});
    // The deflect alternative holds a whole ConnectionID and a CalledDeviceID, 62, for the new
    // destination.
    v.push_back(
        {"divert by deflection",
         {},
         {},
         "A0 13 6B 09 82 04 00 00 00 01 80 01 41 62 06 80 04 32 30 30 32",
         "DivertInfo",
         R"({"deflect": {"callToBeDiverted": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}},
                                 "newDestination": {"deviceIdentifier": {"dialingNumber": "2002"}}}})"});
    v.push_back({"divert by group pickup",
                 {},
                 {},
                 "A2 06 80 04 32 30 30 33",
                 "DivertInfo",
                 R"({"group": {"requestingDevice": {"dialingNumber": "2003"}}})"});
    // This entry has empty schema and JSON, so the dump prints an empty schema and null for its
    // value.
    v.push_back({"feature info", {}, {}, "A3 09 82 04 00 00 00 01 80 01 41", "", ""});
    // The device alternative is [0] with the digits and the call alternative is a whole
    // ConnectionID; they are told apart by their identifiers alone.
    v.push_back({"monitor object device",
                 {},
                 {},
                 "80 04 32 30 30 31",
                 "MonitorObject",
                 R"({"device": {"dialingNumber": "2001"}})"});
    v.push_back(
        {"monitor object call",
         {},
         {},
         "6B 09 82 04 00 00 00 01 80 01 41",
         "MonitorObject",
         R"({"call": {"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}}})"});
    // Each message ID is an OCTET STRING inside the SEQUENCE, printed as a JSON string.
    v.push_back(
        {"message id list", {}, {}, "30 06 04 01 31 04 01 32", "MessageIDList", R"(["1", "2"])"});
    // The relative position is signed: FB is -5 in two's complement.
    v.push_back(
        {"voice position relative", {}, {}, "81 01 FB", "VoicePosition", R"({"relative": -5})"});
    v.push_back({"voice position fixed", {}, {}, "80 01 01", "VoicePosition", R"({"fixed": 1})"});
}

// The EventReport argument of a typical delivered event.
void FillDelivered(EventReportArgument& a) {
    // The cross reference 0x0107 is written in two octets, 55 02 01 07, and the kind and call type
    // pick [3], delivered, inside [0], call events.
    a.crossRefIdentifier.Set(0x0107);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    CstaCallEvents& calls = a.eventSpecificInfo.Call();
    calls.callType = CstaCallEvents::kDelivered;
    DeliveredEvent& e = calls.Delivered();
    e.connection = Connection(0x00010203, "2001");
    e.device.SetDialingNumber("2001");
    e.callingDevice.SetDialingNumber("5511999990000");
    e.calledDevice.SetDialingNumber("2001");
    // lastRedirectionDevice with notKnown is written as 64 02 87 00; localConnectionInfo 2 and
    // cause 22 end the event as 4E 01 02 and 0A 01 16.
    e.lastRedirectionDevice.notKnown = true;
    e.localConnectionInfo.value = 2;
    e.cause.value = 22;
}

// JSON of Connection(1, "A"), pasted by With wherever a template says CONN_A.
const char* const kConnA =
    R"({"call": "0x00000001", "device": {"staticID": {"dialingNumber": "A"}}})";

// Replaces every CONN_A marker, six characters long, with connection; each search starts from the
// beginning again, which ends only because the inserted text holds no marker of its own.
std::string With(const char* format, const char* connection) {
    std::string out = format;
    for (std::size_t at = out.find("CONN_A"); at != std::string::npos; at = out.find("CONN_A"))
        out.replace(at, 6, connection);
    return out;
}

// Appends one EventReport argument per event family and several call events; each sets
// crossRefIdentifier and the kind, then fills the alternative reached through its accessor.
void AddEvents(std::vector<CstaVector>& v) {
    v.push_back(
        {"delivered event report",
         [](BER_Buffer& b) {
             EventReportArgument a;
             FillDelivered(a);
             Encode(b, a);
         },
         {},
         "30 43 55 02 01 07 A0 3D A3 3B 30 39 6B 0C 82 04 00 01 02 03 80 04 32 30 30 31 "
         "63 06 80 04 32 30 30 31 61 0F 80 0D 35 35 31 31 39 39 39 39 39 30 30 30 30 "
         "62 06 80 04 32 30 30 31 64 02 87 00 4E 01 02 0A 01 16",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0107", "eventSpecificInfo": {"callEvent": {"delivered": {
                      "connection": {"call": "0x00010203", "device": {"staticID": {"dialingNumber": "2001"}}},
                      "device": {"deviceIdentifier": {"dialingNumber": "2001"}},
                      "callingDevice": {"deviceIdentifier": {"dialingNumber": "5511999990000"}},
                      "calledDevice": {"deviceIdentifier": {"dialingNumber": "2001"}},
                      "lastRedirectionDevice": {"notKnown": null},
                      "localConnectionInfo": 2, "cause": 22}}}})"});
    v.push_back(
        {"service initiated event report",
         [](BER_Buffer& b) {
             EventReportArgument a;
             // Set(1) is still written in two octets, 55 02 00 01, as every cross reference in
             // these entries is.
             a.crossRefIdentifier.Set(1);
             a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
             a.eventSpecificInfo.Call().callType = CstaCallEvents::kServiceInitiated;
             ServiceInitiatedEvent& e = a.eventSpecificInfo.Call().ServiceInitiated();
             e.initiatedConnection = Connection(7, "2001");
             e.localConnectionInfo.value = 1;
             e.cause.value = 22;
             Encode(b, a);
         },
         {},
         "30 1E 55 02 00 01 A0 18 AC 16 30 14 6B 0C 82 04 00 00 00 07 80 04 32 30 30 31 "
         "4E 01 01 0A 01 16",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0001", "eventSpecificInfo": {"callEvent": {"serviceInitiated": {
                      "initiatedConnection": {"call": "0x00000007", "device": {"staticID": {"dialingNumber": "2001"}}},
                      "localConnectionInfo": 1, "cause": 22}}}})"});
    v.push_back(
        {"conferenced event without second call or list",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(2);
             a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
             a.eventSpecificInfo.Call().callType = CstaCallEvents::kConferenced;
             ConferencedEvent& e = a.eventSpecificInfo.Call().Conferenced();
             // secondaryOldCall and the connection list are left unset and are absent from the
             // octets, which go straight from the primary connection to the two devices.
             e.primaryOldCall = Connection(1, "A");
             e.controller.SetDialingNumber("B");
             e.added.SetDialingNumber("C");
             e.localConnectionInfo.value = 3;
             e.cause.value = 22;
             Encode(b, a);
         },
         {},
         "30 25 55 02 00 02 A0 1F A1 1D 30 1B 6B 09 82 04 00 00 00 01 80 01 41 "
         "63 03 80 01 42 63 03 80 01 43 4E 01 03 0A 01 16",
         "EventReportArgument",
         With(
             R"({"crossRefIdentifier": "0x0002", "eventSpecificInfo": {"callEvent": {"conferenced": {
                      "primaryOldCall": CONN_A,
                      "confController": {"deviceIdentifier": {"dialingNumber": "B"}},
                      "addedParty": {"deviceIdentifier": {"dialingNumber": "C"}},
                      "localConnectionInfo": 3, "cause": 22}}}})",
             kConnA)});
    v.push_back(
        {"transferred event with a connection list",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(2);
             a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
             // With callType kTransferred the same ConferencedEvent is reached through
             // Conferenced() and written under [13]; its controller and added devices appear as
             // transferringDevice and transferredDevice, the list as transferredConnections, and
             // the unset state and cause are left out.
             a.eventSpecificInfo.Call().callType = CstaCallEvents::kTransferred;
             ConferencedEvent& e = a.eventSpecificInfo.Call().Conferenced();
             e.primaryOldCall = Connection(1, "A");
             e.secondaryOldCall = Connection(1, "A");
             e.controller.SetDialingNumber("B");
             e.added.SetDialingNumber("C");
             auto* item = new ConnectionListItem;
             item->endpoint.SetText("D");
             e.connections.Add(item);
             Encode(b, a);
         },
         {},
         "30 31 55 02 00 02 A0 2B AD 29 30 27 6B 09 82 04 00 00 00 01 80 01 41 "
         "6B 09 82 04 00 00 00 01 80 01 41 63 03 80 01 42 63 03 80 01 43 "
         "30 05 A1 03 80 01 44",
         "EventReportArgument",
         With(
             R"({"crossRefIdentifier": "0x0002", "eventSpecificInfo": {"callEvent": {"transferred": {
                      "primaryOldCall": CONN_A, "secondaryOldCall": CONN_A,
                      "transferringDevice": {"deviceIdentifier": {"dialingNumber": "B"}},
                      "transferredDevice": {"deviceIdentifier": {"dialingNumber": "C"}},
                      "transferredConnections": [{"endpoint": {"dialingNumber": "D"}}]}}}})",
             kConnA)});
    v.push_back(
        {"diverted event without a connection",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(3);
             a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
             a.eventSpecificInfo.Call().callType = CstaCallEvents::kDiverted;
             // With no connection set, the event starts directly with the diverting device, 63.
             DivertedEvent& e = a.eventSpecificInfo.Call().Diverted();
             e.divertingDevice.SetDialingNumber("A");
             e.newDestination.SetDialingNumber("B");
             Encode(b, a);
         },
         {},
         "30 14 55 02 00 03 A0 0E A4 0C 30 0A 63 03 80 01 41 63 03 80 01 42",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0003", "eventSpecificInfo": {"callEvent": {"diverted": {
                      "divertingDevice": {"deviceIdentifier": {"dialingNumber": "A"}},
                      "newDestination": {"deviceIdentifier": {"dialingNumber": "B"}}}}}})"});
    v.push_back(
        {"queued event",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(1);
             a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
             a.eventSpecificInfo.Call().callType = CstaCallEvents::kQueued;
             QueuedEvent& e = a.eventSpecificInfo.Call().Queued();
             e.queuedConnection = Connection(1, "A");
             e.queue.SetDialingNumber("Q");
             // callingDevice with notKnown writes 61 02 87 00, and numberQueued 2 is written as
             // [0] primitive, 80 01 02, before the cause.
             e.callingDevice.notKnown = true;
             e.calledDevice.SetDialingNumber("2");
             e.lastRedirectionDevice.notKnown = true;
             e.numberQueued = 2;
             e.cause.value = 22;
             Encode(b, a);
         },
         {},
         "30 2D 55 02 00 01 A0 27 AA 25 30 23 6B 09 82 04 00 00 00 01 80 01 41 "
         "63 03 80 01 51 61 02 87 00 62 03 80 01 32 64 02 87 00 80 01 02 0A 01 16",
         "EventReportArgument",
         With(R"({"crossRefIdentifier": "0x0001", "eventSpecificInfo": {"callEvent": {"queued": {
                      "queuedConnection": CONN_A,
                      "queue": {"deviceIdentifier": {"dialingNumber": "Q"}},
                      "callingDevice": {"notKnown": null},
                      "calledDevice": {"deviceIdentifier": {"dialingNumber": "2"}},
                      "lastRedirectionDevice": {"notKnown": null},
                      "numberQueued": 2, "cause": 22}}}})",
              kConnA)});
    v.push_back(
        {"private event 3",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(4);
             // For private events the type picks the context tag inside [4]: type 3 gives A3
             // holding just the INTEGER 7.
             a.eventSpecificInfo.kind = EventSpecificInfo::kPrivate;
             a.eventSpecificInfo.Private().type = 3;
             a.eventSpecificInfo.Private().value = 7;
             Encode(b, a);
         },
         {},
         "30 0B 55 02 00 04 A4 05 A3 03 02 01 07",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0004", "eventSpecificInfo": {"privateEvent": {"value": 7}}})"});
    v.push_back(
        {"private event 2",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(4);
             a.eventSpecificInfo.kind = EventSpecificInfo::kPrivate;
             CstaPrivateEvents& p = a.eventSpecificInfo.Private();
             // Type 2 writes deviceB before device, 80 01 42 then 80 01 41, and the JSON lists
             // them in the same order as deviceB and deviceA.
             p.type = 2;
             p.device.SetText("A");
             p.deviceB.SetText("B");
             Encode(b, a);
         },
         {},
         "30 10 55 02 00 04 A4 0A A2 08 30 06 80 01 42 80 01 41",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0004", "eventSpecificInfo": {"privateEvent": {"devices": {
                      "deviceB": {"dialingNumber": "B"}, "deviceA": {"dialingNumber": "A"}}}}})"});
    v.push_back(
        {"private event 0",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(4);
             a.eventSpecificInfo.kind = EventSpecificInfo::kPrivate;
             CstaPrivateEvents& p = a.eventSpecificInfo.Private();
             // Type 0 holds the connection, the data as an OCTET STRING, 04 02 78 79, and the
             // cause.
             p.type = 0;
             p.connection = Connection(1, "A");
             p.data.Set("xy");
             p.cause.value = 22;
             Encode(b, a);
         },
         {},
         "30 1C 55 02 00 04 A4 16 A0 14 30 12 6B 09 82 04 00 00 00 01 80 01 41 "
         "04 02 78 79 0A 01 16",
         "EventReportArgument",
         With(R"({"crossRefIdentifier": "0x0004", "eventSpecificInfo": {"privateEvent": {"data": {
                      "connection": CONN_A, "data": "xy", "cause": 22}}}})",
              kConnA)});
    v.push_back(
        {"out of service event",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(5);
             a.eventSpecificInfo.kind = EventSpecificInfo::kMaintenance;
             CstaMaintenanceEvents& m = a.eventSpecificInfo.Maintenance();
             // Maintenance events are [3] and out of service is [1] inside it; cause 19 is 0x13.
             m.type = CstaMaintenanceEvents::kOutOfService;
             m.device.SetText("2001");
             m.cause.value = 19;
             Encode(b, a);
         },
         {},
         "30 13 55 02 00 05 A3 0D A1 0B 30 09 80 04 32 30 30 31 0A 01 13",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0005", "eventSpecificInfo": {"maintenanceEvent": {"outOfService": {
                      "device": {"dialingNumber": "2001"}, "cause": 19}}}})"});
    v.push_back({"feature event with a value",
                 [](BER_Buffer& b) {
                     EventReportArgument a;
                     a.crossRefIdentifier.Set(6);
                     a.eventSpecificInfo.kind = EventSpecificInfo::kFeature;
                     CstaFeatureEvents& f = a.eventSpecificInfo.Feature();
                     // Feature type 7 picks [7] and the JSON key f7; Value() holds the device and
                     // the INTEGER 5.
                     f.type = 7;
                     f.Value().device.SetDialingNumber("1");
                     f.Value().value = 5;
                     Encode(b, a);
                 },
                 {},
                 "30 12 55 02 00 06 A1 0C A7 0A 30 08 63 03 80 01 31 02 01 05",
                 "EventReportArgument",
                 R"({"crossRefIdentifier": "0x0006", "eventSpecificInfo": {"featureEvent": {"f7": {
                      "device": {"deviceIdentifier": {"dialingNumber": "1"}}, "value": 5}}}})"});
    v.push_back(
        {"agent event",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(6);
             a.eventSpecificInfo.kind = EventSpecificInfo::kAgentState;
             CstaAgentEvents& g = a.eventSpecificInfo.AgentState();
             // Agent type 0 picks [0], key a0; the agent ID goes under [10], 8A 01 37, after the
             // device.
             g.type = 0;
             g.event.agentDevice.SetDialingNumber("1");
             g.event.agentID.SetText("7");
             Encode(b, a);
         },
         {},
         "30 12 55 02 00 06 A2 0C A0 0A 30 08 63 03 80 01 31 8A 01 37",
         "EventReportArgument",
         R"({"crossRefIdentifier": "0x0006", "eventSpecificInfo": {"agentStateEvent": {"a0": {
                      "agentDevice": {"deviceIdentifier": {"dialingNumber": "1"}}, "agentID": "7"}}}})"});
    v.push_back(
        {"voice unit event",
         [](BER_Buffer& b) {
             EventReportArgument a;
             a.crossRefIdentifier.Set(6);
             a.eventSpecificInfo.kind = EventSpecificInfo::kVoiceUnit;
             CstaVoiceUnitEvents& u = a.eventSpecificInfo.VoiceUnit();
             // Voice unit type 6 picks [6], key v6; values[3] is written under [3] as 83 01 09 and
             // printed as i3, so the index gives both the tag and the key.
             u.type = 6;
             u.connection = Connection(1, "A");
             u.message.Set("M");
             u.values[3].Set(9);
             Encode(b, a);
         },
         {},
         "30 1B 55 02 00 06 A5 15 A6 13 30 11 6B 09 82 04 00 00 00 01 80 01 41 "
         "04 01 4D 83 01 09",
         "EventReportArgument",
         With(R"({"crossRefIdentifier": "0x0006", "eventSpecificInfo": {"voiceUnitEvent": {"v6": {
                      "connection": CONN_A, "message": "M", "i3": 9}}}})",
              kConnA)});
}

// Fills the table in a fixed order, device identifiers, connections, media, enumerated values,
// forwarding, monitoring and common arguments, then calls the three Add functions; the test and
// the dump walk entries in this order. Most entries here carry a RoundTrip reencode.
std::vector<CstaVector> Build() {
    std::vector<CstaVector> v;
    // ---- device identifiers
    v.push_back({"calling device with number and digits",
                 [](BER_Buffer& b) {
                     // Both a number and digits are set, but only the number is written: 81 02 01
                     // 2D, 301 being 0x012D.
                     CallingDeviceID d;
                     d.device.SetNumber(301);
                     d.device.SetText("2001");
                     Encode(b, d);
                 },
                 RoundTrip<CallingDeviceID>(), "61 04 81 02 01 2D", "CallingDeviceID",
                 R"({"deviceIdentifier": {"deviceNumber": 301}})"});
    v.push_back({"called device digits",
                 [](BER_Buffer& b) {
                     CalledDeviceID d;
                     d.SetDialingNumber("2002");
                     Encode(b, d);
                 },
                 RoundTrip<CalledDeviceID>(), "62 06 80 04 32 30 30 32", "CalledDeviceID",
                 R"({"deviceIdentifier": {"dialingNumber": "2002"}})"});
    v.push_back({"subject device not known",
                 [](BER_Buffer& b) {
                     SubjectDeviceID d;
                     // notKnown and notRequired are written as the NULL alternatives [7] and [8],
                     // 87 00 and 88 00.
                     d.notKnown = true;
                     Encode(b, d);
                 },
                 RoundTrip<SubjectDeviceID>(), "63 02 87 00", "SubjectDeviceID",
                 R"({"notKnown": null})"});
    v.push_back({"redirection device not required",
                 [](BER_Buffer& b) {
                     RedirectionDeviceID d;
                     d.notRequired = true;
                     Encode(b, d);
                 },
                 RoundTrip<RedirectionDeviceID>(), "64 02 88 00", "RedirectionDeviceID",
                 R"({"notRequired": null})"});
    // ---- connections
    v.push_back({"connection with call and digits",
                 [](BER_Buffer& b) { Encode(b, Connection(0x00010203, "2001")); },
                 RoundTrip<ConnectionID>(), "6B 0C 82 04 00 01 02 03 80 04 32 30 30 31",
                 "ConnectionID",
                 R"({"call": "0x00010203", "device": {"staticID": {"dialingNumber": "2001"}}})"});
    v.push_back({"connection without call, device number",
                 [](BER_Buffer& b) {
                     ConnectionID c;
                     c.device.SetNumber(301);
                     Encode(b, c);
                 },
                 RoundTrip<ConnectionID>(), "6B 0A 82 04 00 00 FF FF 81 02 01 2D", "ConnectionID",
                 R"({"call": "0x0000ffff", "device": {"staticID": {"deviceNumber": 301}}})"});
    v.push_back({"connection with dynamic id",
                 [](BER_Buffer& b) {
                     ConnectionID c;
                     // dynamicID is written under [3], 83 02 41 42, in place of a static device.
                     c.call = 7;
                     c.dynamicID.SetText("AB");
                     Encode(b, c);
                 },
                 RoundTrip<ConnectionID>(), "6B 0A 82 04 00 00 00 07 83 02 41 42", "ConnectionID",
                 R"({"call": "0x00000007", "device": {"dynamicID": "AB"}})"});
    v.push_back({"connection with nothing set", [](BER_Buffer& b) { Encode(b, ConnectionID()); },
                 RoundTrip<ConnectionID>(), "6B 06 82 04 00 00 FF FF", "ConnectionID",
                 R"({"call": "0x0000ffff"})"});
    // ---- media
    v.push_back({"media class voice and image",
                 [](BER_Buffer& b) {
                     // flags 0 and 2 give 03 02 03 A0: three unused bits, and A0 is 10100000,
                     // whose first five bits form 10100.
                     MediaClass m;
                     m.flags[0] = true;
                     m.flags[2] = true;
                     Encode(b, m);
                 },
                 RoundTrip<MediaClass>(), "03 02 03 A0", "MediaClass", R"("10100")"});
    v.push_back({"media call characteristics with stream",
                 [](BER_Buffer& b) {
                     MediaCallCharacteristics m;
                     m.mediaClass.flags[0] = true;
                     // The stream identifier is an OCTET STRING, 04; the refusal test shows that
                     // identifier 16 in its place gives general 2.
                     m.mediaStreamID.SetText("S1");
                     Encode(b, m);
                 },
                 RoundTrip<MediaCallCharacteristics>(), "30 08 03 02 03 80 04 02 53 31",
                 "MediaCallCharacteristics", R"({"mediaClass": "10000", "mediaStreamID": "S1"})"});
    // ---- enumerated family
    v.push_back({"event cause 22",
                 [](BER_Buffer& b) {
                     EventCause c;
                     c.value = 22;
                     Encode(b, c);
                 },
                 RoundTrip<EventCause>(), "0A 01 16", "EventCause", "22"});
    v.push_back({"local connection state connected",
                 [](BER_Buffer& b) {
                     // Written under 4E rather than the ENUMERATED 0A that EventCause uses, and
                     // EventCause refuses 4E.
                     LocalConnectionState s;
                     s.value = 3;
                     Encode(b, s);
                 },
                 RoundTrip<LocalConnectionState>(), "4E 01 03", "LocalConnectionState", "3"});
    v.push_back({"device type 254",
                 [](BER_Buffer& b) {
                     // 254 takes the leading 00, 00 FE, since a lone FE would read as negative.
                     DeviceType t;
                     t.value = 254;
                     Encode(b, t);
                 },
                 RoundTrip<DeviceType>(), "0A 02 00 FE", "DeviceType", "254"});
    // ---- forwarding
    v.push_back({"forwarding type 3 on",
                 [](BER_Buffer& b) {
                     ForwardingType f;
                     // Kind 3 with off clear is written as 6, kind * 2 + off.
                     f.kind = 3;
                     f.off = false;
                     Encode(b, f);
                 },
                 RoundTrip<ForwardingType>(), "0A 01 06", "ForwardingType", "6"});
    v.push_back({"forward parameter with number",
                 [](BER_Buffer& b) {
                     // No reencode is given, so the golden test checks only the written octets for
                     // this entry.
                     ForwardParameter f;
                     f.forwardingType.kind = 2;
                     f.forwardingType.off = false;
                     f.forwardDN.Set("2005");
                     Encode(b, f);
                 },
                 {},
                 "30 09 0A 01 04 16 04 32 30 30 35",
                 "ForwardParameter",
                 R"({"forwardingType": 4, "forwardDN": "2005"})"});
    // ---- monitoring
    v.push_back({"monitor cross reference",
                 [](BER_Buffer& b) {
                     MonitorCrossRefID m;
                     m.Set(0x0107);
                     Encode(b, m);
                 },
                 RoundTrip<MonitorCrossRefID>(), "55 02 01 07", "MonitorCrossRefID",
                 R"("0x0107")"});
    // Every filter element is written even with all flags clear, private [4] coming after [5]; the
    // unused-bit counts 02, 00, 02, 06 and 01 leave bit lengths 14, 8, 6, 2 and 7, matching the
    // JSON strings.
    v.push_back({"monitor filter with nothing filtered",
                 [](BER_Buffer& b) { Encode(b, MonitorFilter()); }, RoundTrip<MonitorFilter>(),
                 "30 18 80 03 02 00 00 81 02 00 00 82 02 02 00 83 02 06 00 85 02 01 00 84 01 00",
                 "MonitorFilter",
                 R"({"call": "00000000000000", "feature": "00000000", "agent": "000000",
                     "maintenance": "00", "voiceUnit": "0000000", "private": false})"});
    v.push_back({"monitor filter with some flags",
                 [](BER_Buffer& b) {
                     MonitorFilter f;
                     // Call flags 0 and 13 give 80 04, 10000000 00000100 with the last two bits
                     // unused; maintenance flag 1 gives 40, and privateFilter is written as FF.
                     f.call.flags[0] = true;
                     f.call.flags[13] = true;
                     f.maintenance.flags[1] = true;
                     f.privateFilter = true;
                     Encode(b, f);
                 },
                 RoundTrip<MonitorFilter>(),
                 "30 18 80 03 02 80 04 81 02 00 00 82 02 02 00 83 02 06 40 85 02 01 00 84 01 FF",
                 "MonitorFilter",
                 R"({"call": "10000000000001", "feature": "00000000", "agent": "000000",
                     "maintenance": "01", "voiceUnit": "0000000", "private": true})"});
    // ---- common arguments and private data
    v.push_back({"common arguments with a timestamp",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     // struct tm counts months from 0 and years from 1900, so tm_mon 0 is written
                     // as 01 and tm_year 104 as 04 in the two-digit year of the UTC time.
                     c.security.timestamp.tm_sec = 5;
                     c.security.timestamp.tm_min = 4;
                     c.security.timestamp.tm_hour = 3;
                     c.security.timestamp.tm_mday = 2;
                     c.security.timestamp.tm_mon = 0;
                     c.security.timestamp.tm_year = 104;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 11 A0 0F 17 0D 30 34 30 31 30 32 30 33 30 34 30 35 5A", "CommonArguments",
                 R"({"security": {"timestamp": "040102030405Z"}})"});
    v.push_back({"private query",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     // The OID's last arc is the default 500, written in base 128 as 83 74, 3 *
                     // 128 + 116; these private entries match only while PrivateEnterprise holds
                     // kDefaultArc, as the test that calls SetArc(9999) shows.
                     c.privateData.choice.request.kind = PrivateRequest::kQuery;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A0 02 80 00",
                 "CommonArguments",
                 R"({"privateData": {"manufacturer": "iso.3.6.1.4.1.500",
                     "data": {"request": {"query": null}}}})"});
    v.push_back({"private escape value",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     c.privateData.choice.request.kind = PrivateRequest::kEscapeValue;
                     // The escape value goes under [1] with the INTEGER contents 01 2C.
                     c.privateData.choice.request.value = 300;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 15 A1 13 30 11 06 07 2B 06 01 04 01 83 74 A8 06 A0 04 81 02 01 2C",
                 "CommonArguments",
                 R"({"privateData": {"manufacturer": "iso.3.6.1.4.1.500",
                     "data": {"request": {"escapeValue": 300}}}})"});
    v.push_back({"private answer with two devices",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     c.privateData.choice.answer.kind = PrivateAnswer::kDeviceList;
                     // Devices are written in the order they were added, 2001 then T1, each as a
                     // SEQUENCE of type, name, flag and number.
                     c.privateData.choice.answer.AddDevice(Entry(1, "2001", true, 301));
                     c.privateData.choice.answer.AddDevice(Entry(5, "T1", false, 4));
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 34 A1 32 30 30 06 07 2B 06 01 04 01 83 74 A8 25 A1 23 A0 21 "
                 "30 10 0A 01 01 16 04 32 30 30 31 01 01 FF 02 02 01 2D "
                 "30 0D 0A 01 05 16 02 54 31 01 01 00 02 01 04",
                 "CommonArguments",
                 R"({"privateData": {"manufacturer": "iso.3.6.1.4.1.500",
                     "data": {"answer": {"devices": [
                       {"deviceType": 1, "name": "2001", "flag": true, "number": 301},
                       {"deviceType": 5, "name": "T1", "flag": false, "number": 4}]}}}})"});
    v.push_back({"private answer with no devices",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     // With the device list chosen but no devices, the list is still written,
                     // empty, as A0 00.
                     c.privateData.choice.answer.kind = PrivateAnswer::kDeviceList;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 13 A1 11 30 0F 06 07 2B 06 01 04 01 83 74 A8 04 A1 02 A0 00",
                 "CommonArguments",
                 R"({"privateData": {"manufacturer": "iso.3.6.1.4.1.500",
                     "data": {"answer": {"devices": []}}}})"});
    v.push_back({"private answer value",
                 [](BER_Buffer& b) {
                     CommonArguments c;
                     // Schema and JSON are empty and the note after them is what the dump prints
                     // as nonBer.
                     c.privateData.choice.answer.kind = PrivateAnswer::kValue;
                     c.privateData.choice.answer.value = 7;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 14 A1 12 30 10 06 07 2B 06 01 04 01 83 74 A8 05 A1 03 A1 01 07", "", "",
                 "the private answer's value is a constructed [1] holding bare INTEGER contents"});
    // The Add functions append after the entries above, so they fill the later part of the table's
    // order.
    AddRoseAndAcse(v);
    AddListsAndChoices(v);
    AddEvents(v);
    return v;
}

}  // namespace

// Build runs on the first call only; the vector is kept in a function-local static and every
// caller gets the same one.
const std::vector<CstaVector>& CstaGoldenVectors() {
    static const std::vector<CstaVector> vectors = Build();
    return vectors;
}

#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"

#include "Aplicativos/Interfaces/Csta/Ber/BER_Codec.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CalledDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallingDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CommonArguments.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DeviceType.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventCause.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ForwardParameter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/LocalConnectionState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MediaCallCharacteristics.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorCrossRefID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorFilter.h"
#include "Aplicativos/Interfaces/Csta/Tipos/RedirectionDeviceID.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SubjectDeviceID.h"

namespace {

ConnectionID Connection(std::uint32_t call, const char* digits) {
    ConnectionID c;
    c.call = call;
    if (digits != nullptr) c.device.SetText(digits);
    return c;
}

PrivateDeviceEntry* Entry(std::uint32_t type, const char* name, bool flag, std::int32_t number) {
    auto* e = new PrivateDeviceEntry;
    e->deviceType = type;
    e->name.Set(name);
    e->flag = flag;
    e->deviceNumber = number;
    return e;
}

std::vector<CstaVector> Build() {
    std::vector<CstaVector> v;
    // ---- device identifiers
    v.push_back({"calling device with number and digits",
                 [](BER_Buffer& b) {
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
                     LocalConnectionState s;
                     s.value = 3;
                     Encode(b, s);
                 },
                 RoundTrip<LocalConnectionState>(), "4E 01 03", "LocalConnectionState", "3"});
    v.push_back({"device type 254",
                 [](BER_Buffer& b) {
                     DeviceType t;
                     t.value = 254;
                     Encode(b, t);
                 },
                 RoundTrip<DeviceType>(), "0A 02 00 FE", "DeviceType", "254"});
    // ---- forwarding
    v.push_back({"forwarding type 3 on",
                 [](BER_Buffer& b) {
                     ForwardingType f;
                     f.kind = 3;
                     f.off = false;
                     Encode(b, f);
                 },
                 RoundTrip<ForwardingType>(), "0A 01 06", "ForwardingType", "6"});
    v.push_back({"forward parameter with number",
                 [](BER_Buffer& b) {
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
    v.push_back({"monitor filter with nothing filtered",
                 [](BER_Buffer& b) { Encode(b, MonitorFilter()); }, RoundTrip<MonitorFilter>(),
                 "30 18 80 03 02 00 00 81 02 00 00 82 02 02 00 83 02 06 00 85 02 01 00 84 01 00",
                 "MonitorFilter",
                 R"({"call": "00000000000000", "feature": "00000000", "agent": "000000",
                     "maintenance": "00", "voiceUnit": "0000000", "private": false})"});
    v.push_back({"monitor filter with some flags",
                 [](BER_Buffer& b) {
                     MonitorFilter f;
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
                     c.privateData.choice.answer.kind = PrivateAnswer::kValue;
                     c.privateData.choice.answer.value = 7;
                     Encode(b, c);
                 },
                 RoundTrip<CommonArguments>(),
                 "7E 14 A1 12 30 10 06 07 2B 06 01 04 01 83 74 A8 05 A1 03 A1 01 07", "", "",
                 "the private answer's value is a constructed [1] holding bare INTEGER contents"});
    return v;
}

}  // namespace

const std::vector<CstaVector>& CstaGoldenVectors() {
    static const std::vector<CstaVector> vectors = Build();
    return vectors;
}

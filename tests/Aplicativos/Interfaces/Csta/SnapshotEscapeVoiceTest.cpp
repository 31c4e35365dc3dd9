// Snapshots, the escape service with the exchange's device list, and the voice-unit refusals.

#include <gtest/gtest.h>

#include "Aplicativos/Cti/CtiPayload.h"
#include "Aplicativos/Interfaces/Csta/CstaTestWorld.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEscape.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSnapshotDevice.h"
#include "Aplicativos/Interfaces/Csta/Tipos/PrivateEnterprise.h"
#include "support/DebugCapture.h"

namespace {

using namespace csta_test;
using apdu::Bytes;

// Returns the payload as the 16-bit words that BuildResult takes as a pointer and a word count.
std::vector<std::uint16_t> Words(const CtiPayload& p) {
    return p.Words();
}

// The payload holds three entries, each a 32-bit call, a 16-bit state and a 26-byte device field.
// They are grouped by call into two items, for call 7 and call 9. Call 7 takes device "201", the
// entry that is not the queried "202". Call 9's only entry is the queried device, so its device
// text is empty. The test expects exchange state 12 to come out as local state 4, and state 3 to
// stay 3.
TEST(SnapshotTest, DeviceSnapshotGroupsEntriesByCall) {
    CtiPayload p;
    p.U32(7).U16(3).Field("201", 26);
    p.U32(7).U16(2).Field("202", 26);
    p.U32(9).U16(12).Field("202", 26);
    const auto words = Words(p);
    SnapshotDeviceData result;
    CstaSnapshotDevice::BuildResult(words.data(), static_cast<std::uint16_t>(words.size()), "202",
                                    result);
    ASSERT_EQ(result.items.NumeroDeItens(), 2);
    const SnapshotDeviceResponseInfo* call7 = result.items[0];
    EXPECT_EQ(call7->connectionIdentifier.call, 7u);
    EXPECT_STREQ(call7->connectionIdentifier.device.Text(), "201");
    // The branch keeps the check valid whether or not the pair has a simple form. By the table in
    // CstaChoicesTest, (3, 2) gives 35, so the simple branch runs here. The held pair (4, 255) has
    // its remote state outside 0..6 and so takes the compound branch.
    const std::uint32_t simple = SimpleCallStateOf(3, 2);
    if (simple != CallState::kNoSimple) {
        EXPECT_EQ(call7->localCallState.simple, simple);
    } else {
        ASSERT_EQ(call7->localCallState.compound.NumeroDeItens(), 2);
        EXPECT_EQ(call7->localCallState.compound[0]->value, 3u);
    }
    const SnapshotDeviceResponseInfo* call9 = result.items[1];
    EXPECT_EQ(call9->connectionIdentifier.call, 9u);
    EXPECT_STREQ(call9->connectionIdentifier.device.Text(), "");
    const std::uint32_t held = SimpleCallStateOf(4, 255);
    if (held != CallState::kNoSimple) {
        EXPECT_EQ(call9->localCallState.simple, held);
    } else {
        ASSERT_EQ(call9->localCallState.compound.NumeroDeItens(), 1);
        EXPECT_EQ(call9->localCallState.compound[0]->value, 4u);
    }
}

// All 250 entries belong to call 5, which gives one item. Its compound state is cut at 200
// entries. Its device is taken from the earliest entries, "201", not from the last 30 entries,
// "299".
TEST(SnapshotTest, DeviceSnapshotKeepsAtMost200StatesOfACall) {
    CtiPayload p;
    for (int i = 0; i < 250; ++i)
        p.U32(5).U16(3).Field(i < 220 ? "201" : "299", 26);
    const auto words = Words(p);
    SnapshotDeviceData result;
    CstaSnapshotDevice::BuildResult(words.data(), static_cast<std::uint16_t>(words.size()), "202",
                                    result);
    ASSERT_EQ(result.items.NumeroDeItens(), 1);
    EXPECT_EQ(result.items[0]->localCallState.compound.NumeroDeItens(), 200);
    EXPECT_STREQ(result.items[0]->connectionIdentifier.device.Text(), "201");
    // A null pointer with zero words has to yield no items rather than read anything.
    SnapshotDeviceData none;
    CstaSnapshotDevice::BuildResult(nullptr, 0, "202", none);
    EXPECT_EQ(none.items.NumeroDeItens(), 0);
}

// One 32-bit call is followed by three state-and-device records, each 1 word plus a 30-byte field
// (15 words). Every item repeats the call and the first device. Exchange states 3, 7 and 12 are
// expected as 3, 1 and 4.
TEST(SnapshotTest, CallSnapshotItemsShareTheCallAndTheFirstDevice) {
    CtiPayload p;
    p.U32(0x55).U16(3).Field("201", 30).U16(7).Field("202", 30).U16(12).Field("203", 30);
    const auto words = Words(p);
    SnapshotCallData result;
    CstaSnapshotCall::BuildResult(words.data(), static_cast<std::uint16_t>(words.size()), result);
    ASSERT_EQ(result.items.NumeroDeItens(), 3);
    const std::uint32_t states[] = {3, 1, 4};
    const char* devices[] = {"201", "202", "203"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(result.items[i]->callIdentifier.call, 0x55u);
        EXPECT_STREQ(result.items[i]->callIdentifier.device.Text(), "201");
        EXPECT_STREQ(result.items[i]->deviceOnCall.device.Text(), devices[i]);
        EXPECT_EQ(result.items[i]->localConnectionState.value, states[i]);
    }
    // The two words of the call plus one 16-word record make 18 words. Fifteen words do not hold
    // one whole record, so no item is built.
    SnapshotCallData empty;
    CstaSnapshotCall::BuildResult(words.data(), 15, empty);
    EXPECT_EQ(empty.items.NumeroDeItens(), 0);
}

// The 30-digit device reaches the exchange as 13 words, which is 26 bytes. Reading it as a C
// string must stop after 25 digits, so the 26th byte has to be a zero terminator. The exchange
// context carries the invoke id 42, and the answer with that context is what closes operation 74.
TEST(SnapshotTest, SnapshotsAskWithTheirInvokeIdAndAnswerTheResult) {
    World w;
    w.Associate();
    const std::string thirty = "123456789012345678901234567890";
    w.Send(apdu::Invoke(42, 74, apdu::Seq({apdu::Digits(thirty)})));
    auto r = w.Request(CtiCode::FRM_CTI_SNAPSHOT_DEVICE);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->context, 42u);
    ASSERT_EQ(r->words.size(), 13u);
    const auto b = r->Bytes();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), thirty.substr(0, 25));
    w.Answer(CtiCode::FRM_CTI_SNAPSHOT_DEVICE_RSP, {}, 42);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.opcode, 74);
    EXPECT_EQ(apdu::Hex(a.rest), "76 00");  // [APPLICATION 22] with no item

    // The call snapshot sends just these two words when the connection has an empty device.
    w.Send(apdu::Invoke(43, 75, apdu::Connection(0x1234, "")));
    r = w.Request(CtiCode::FRM_CTI_SNAPSHOT_CALL);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->words, (std::vector<std::uint16_t>{0x1234, 0}));
    // The same 8100 ms silence that ends the escape requests below also closes this operation,
    // with category 3 for invoke 43.
    w.Event(0x1234, 201, CtiEvento::CTI_EVT_HELD);  // events do not end it
    w.Elapse(8100);
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 43);
    EXPECT_EQ(a.category, 3u);
}

// The escape argument: SEQUENCE { private data SEQUENCE { OID, [8] { [0] request } } }.
Bytes EscapeArgument(const Bytes& request, std::uint32_t arc = PrivateEnterprise::Arc()) {
    BER_Buffer oid;
    BER_ObjectIdentifier id;
    // The OID is built from dotted text ending in the enterprise arc. Passing another arc gives
    // private data of a different enterprise.
    id.Set(("iso.3.6.1.4.1." + std::to_string(arc)).c_str());
    Encode(oid, id);
    // The encoded OID is copied out of the BER buffer so that it can be nested inside the apdu
    // sequences.
    const Bytes oidBytes(oid.Data(), oid.Data() + oid.Size());
    return apdu::Seq({apdu::Seq({oidBytes, apdu::Tlv(0xA8, apdu::Tlv(0xA0, request))})});
}

// An empty [0] request inside the escape becomes FRM_CTI_DEVICES_EXISTENTES, with invoke id 8 as
// the context and no words.
TEST(EscapeTest, DeviceListQueryAnswersTheExchangesDevices) {
    World w;
    DebugCapture capture;
    w.Associate();
    w.Send(apdu::Invoke(8, 51, EscapeArgument(apdu::Tlv(0x80, {}))));
    auto r = w.Request(CtiCode::FRM_CTI_DEVICES_EXISTENTES);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->context, 8u);
    EXPECT_TRUE(r->words.empty());
    EXPECT_TRUE(capture.WaitFor("Solicitado FRM_CTI_DEVICES_EXISTENTES", 5s));
    // An exchange event reaches the escape object, as its log line shows, but the operation stays
    // open: the count is still 1.
    w.Event(1, 201, CtiEvento::CTI_EVT_HELD);
    EXPECT_TRUE(capture.WaitFor("CstaEscape::OnMessagePabx 1", 5s));
    EXPECT_EQ(w.agent->OperationCount(), 1u);

    // Each device record is three 16-bit words plus a 26-byte name, so 16 words in all. The test
    // looks for items built from the two whole records.
    CtiPayload devices;
    devices.U16(201).U16(5).U16(1).Field("Ramal 201", 26);
    devices.U16(202).U16(106).U16(0).Field("Tronco", 26);
    devices.U16(203).U16(2).U16(0).Field("partial", 10);  // 8 words of a third record
    w.Answer(CtiCode::FRM_CTI_DEVICES_EXISTENTES_RSP, devices.bytes, 8);
    const apdu::Answer a = w.NextAnswer();
    ASSERT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.opcode, 51);
    const std::string hex = apdu::Hex(a.rest);
    // Two items: {ENUMERATED 2, "Ramal 201", TRUE, 201} and {ENUMERATED 3, "Tronco", FALSE, 202}.
    EXPECT_NE(hex.find("30 15 0A 01 02 16 09 52 61 6D 61 6C 20 32 30 31 01 01 FF 02 02 00 C9"),
              std::string::npos)
        << hex;
    EXPECT_NE(hex.find("30 12 0A 01 03 16 06 54 72 6F 6E 63 6F 01 01 00 02 02 00 CA"),
              std::string::npos)
        << hex;
    // The reply is logged first. Then the world must go idle and the escape object must be
    // destroyed, which shows that answering ended the operation.
    EXPECT_TRUE(capture.WaitFor("recebido resposta de FRM_CTI_DEVICES_EXISTENTES_RSP", 5s));
    EXPECT_TRUE(w.WaitIdle());
    EXPECT_TRUE(capture.WaitFor("CstaEscape::~CstaEscape", 5s));
}

// Even with no data, BuildDeviceList marks the answer as a device list with zero devices. It then
// still encodes the empty wrapper.
TEST(EscapeTest, EmptyDeviceListAnswer) {
    CommonArguments result;
    CstaEscape::BuildDeviceList(nullptr, 0, result);
    EXPECT_EQ(result.privateData.choice.answer.kind, PrivateAnswer::kDeviceList);
    EXPECT_EQ(result.privateData.choice.answer.devices.NumeroDeItens(), 0);
    BER_Buffer out;
    Encode(out, result);
    const std::string hex = apdu::Hex(Bytes(out.Data(), out.Data() + out.Size()));
    EXPECT_NE(hex.find("A8 04 A1 02 A0 00"), std::string::npos) << hex;
}

// The octets 01 23 under [1] reach the exchange as the bytes 1, 0x23, 0, 0. The 0x42 in the answer
// has to show up in the encoded result.
TEST(EscapeTest, EscapeValueRequestAndAnswer) {
    World w;
    w.Associate();
    w.Send(apdu::Invoke(9, 51, EscapeArgument(apdu::Tlv(0x81, {0x01, 0x23}))));
    auto r = w.Request(CtiCode::FRM_CTI_ESCAPE);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Bytes(), (std::vector<std::uint8_t>{1, 0x23, 0, 0}));
    w.Answer(CtiCode::FRM_CTI_ESCAPE, {1, 0x42, 0, 0}, 9);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_NE(apdu::Hex(a.rest).find("A1 01 42"), std::string::npos) << apdu::Hex(a.rest);

    // A single zero octet gives four zero bytes.
    w.Send(apdu::Invoke(10, 51, EscapeArgument(apdu::Tlv(0x81, {0x00}))));
    r = w.Request(CtiCode::FRM_CTI_ESCAPE);
    EXPECT_EQ(r->Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// Private data of another enterprise starts no exchange request within 200 ms. It still counts as
// an operation, and it ends only when 8100 ms pass, with category 3 for invoke 11.
TEST(EscapeTest, OtherRequestsAndOtherManufacturersEndByTimeOut) {
    World w;
    w.Associate();
    // Private data of another enterprise: served as if it carried none.
    w.Send(apdu::Invoke(11, 51, EscapeArgument(apdu::Tlv(0x80, {}), 9999)));
    EXPECT_FALSE(w.fake->requests.Pop(200ms).has_value());
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    w.Elapse(8100);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 11);
    EXPECT_EQ(a.category, 3u);
    // Not a SEQUENCE: rejected.
    w.Send(apdu::Invoke(12, 51, apdu::Tlv(0x04, {1})));
    EXPECT_EQ(apdu::Hex(*w.Next()), "A4 06 02 01 0C 80 01 02");
}

// Voice-unit operations 500 to 511 never reach the exchange. A well-formed argument gets one fixed
// answer. A malformed one gets either of two answers, and the test accepts both.
TEST(VoiceTest, WellFormedInvocationsAreUnrecognisedAndMalformedOnesBadlyStructured) {
    World w;
    w.Associate();
    const Bytes message = apdu::Tlv(0x04, apdu::Text("m1"));
    const Bytes connection = apdu::Connection(7, "201");
    // Pairs each operation code with the argument sent for it, so a failure message can name the
    // operation.
    struct Case {
        std::int32_t op;
        Bytes argument;
    };
    const Case wellFormed[] = {
        {500, apdu::Seq({apdu::Seq({message, message})})},
        {501, apdu::Seq({message})},
        {502, apdu::Seq({message, connection, apdu::Int(5), apdu::Enumerated(1)})},
        {504, apdu::Seq({connection, apdu::Tlv(0x80, {1}), message})},
        {505, apdu::Seq({connection, apdu::Int(3), message})},
        {506, apdu::Seq({connection, apdu::Tlv(0x81, {2}), message})},
        {508, apdu::Seq({connection, message})},
        {509, apdu::Seq({connection, message})},
        {511, apdu::Seq({connection, apdu::Int(3), apdu::Enumerated(0)})},
    };
    for (const Case& c : wellFormed) {
        w.Send(apdu::Invoke(9, c.op, c.argument));
        // Each well-formed case reuses invoke id 9 and expects the same bytes, whatever the
        // operation.
        EXPECT_EQ(apdu::Hex(*w.Next()), "A4 06 02 01 09 81 01 01") << c.op;
    }
    const Case malformed[] = {
        {508, message},
        {502, apdu::Seq({message})},
        {509, apdu::Seq({message, connection})},
        {511, apdu::Seq({connection, apdu::Int(3), apdu::Enumerated(0), apdu::Int(1)})},
    };
    for (const Case& c : malformed) {
        w.Send(apdu::Invoke(9, c.op, c.argument));
        const std::string hex = apdu::Hex(*w.Next());
        EXPECT_TRUE(hex == "A4 06 02 01 09 80 01 02" || hex == "A4 06 02 01 09 81 01 03")
            << c.op << " " << hex;
    }
    // After all thirteen invocations, no operation is open and no request went to the exchange
    // within 100 ms.
    EXPECT_EQ(w.agent->OperationCount(), 0u);
    EXPECT_FALSE(w.fake->requests.Pop(100ms).has_value());
}

}  // namespace

// The call-control services against a scripted exchange: the request each sends, how it
// completes, and its refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Aplicativos/Cti/CtiPayload.h"
#include "Aplicativos/Interfaces/Csta/CstaTestWorld.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaConferenceCall.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaSingleStepTransfer.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaTransferCall.h"

namespace {

using namespace csta_test;
using apdu::Bytes;

// Reads four octets at `at` with the least significant first; for example 04 03 02 01 gives
// 0x01020304. Only the top octet is cast before shifting, because the shift by 24 could overflow
// int, while the lower three fit after promotion. Indexing is unchecked, so the caller must keep
// at + 3 inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Reads text from a fixed field of `size` octets and stops at the first zero or at the field's
// end. A field that is filled completely therefore comes back with all `size` characters.
std::string TextAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    std::string s;
    for (std::size_t i = at; i < at + size && b[i] != 0; ++i)
        s.push_back(static_cast<char>(b[i]));
    return s;
}
// True when every octet of the range is zero; a size of 0 gives true.
bool ZeroFrom(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    for (std::size_t i = at; i < at + size; ++i)
        if (b[i] != 0) return false;
    return true;
}

// [2] correlator text.
Bytes Correlator(const std::string& s) {
    // Context tag [2] as a primitive element holding the text octets unchanged.
    return apdu::Tlv(0x82, apdu::Text(s));
}
// ConnectionPair [2] { first, second }.
Bytes Pair(std::uint32_t c1, const std::string& d1, std::uint32_t c2, const std::string& d2) {
    // Constructed [2] holding both connections in argument order; the tests then check how each
    // service orders them in its request.
    return apdu::Tlv(0xA2, apdu::Cat({apdu::Connection(c1, d1), apdu::Connection(c2, d2)}));
}

// The services that complete on the exchange's answer: the request sent, then a NULL result for
// status 0 and the error (status, value) otherwise.
TEST(CallControlTest, AnswerCompletedServicesSendTheirLayoutAndCompleteOnTheAnswer) {
    // op is the opcode sent in the Invoke, code is the CTI request the fake exchange must receive,
    // words is that request's length in 16-bit words, and check inspects the request's octets.
    struct Case {
        std::int32_t op;
        Bytes argument;
        std::uint16_t code;
        std::size_t words;
        std::function<void(const std::vector<std::uint8_t>&)> check;
    };
    const Case cases[] = {
        {2, apdu::Connection(0x01020304, "201"), CtiCode::FRM_CTI_ANSWER_CALL, 16,
         [](const auto& b) {
             // The call goes first as a little-endian u32, then the device text in a 25-octet
             // field at offset 4.
             EXPECT_EQ(U32(b, 0), 0x01020304u);
             EXPECT_EQ(TextAt(b, 4, 25), "201");
             // Zero from 7, just past the three digits at 4, to 31 shows the field and the padding
             // after it carry nothing but the text.
             EXPECT_TRUE(ZeroFrom(b, 7, 25));
         }},
        {5, apdu::Seq({apdu::Connection(9, "")}), CtiCode::FRM_CTI_CLEAR_CONNECTION, 16,
         [](const auto& b) {
             EXPECT_EQ(U32(b, 0), 9u);
             // With no device in the argument, every octet after the call, from 4 through 31,
             // stays zero.
             EXPECT_TRUE(ZeroFrom(b, 4, 28));
         }},
        {14, apdu::Connection(11, "202"), CtiCode::FRM_CTI_RETRIEVE_CALL, 16,
         [](const auto& b) { EXPECT_EQ(TextAt(b, 4, 25), "202"); }},
        {1, Pair(1, "201", 2, "202"), CtiCode::FRM_CTI_ALTERNATE_CALL, 30,
         [](const auto& b) {
             // The argument gives call 1 then call 2, but the layout puts call 2 first, and the
             // devices at 8 and 33 (8 + 25) follow the same swapped order.
             EXPECT_EQ(U32(b, 0), 2u);  // second call first
             EXPECT_EQ(U32(b, 4), 1u);
             EXPECT_EQ(TextAt(b, 8, 25), "202");
             EXPECT_EQ(TextAt(b, 33, 25), "201");
         }},
        // [0]: the first connection only; the second goes as call 0xFFFF and no device.
        {13, apdu::Tlv(0xA0, apdu::Tlv(0x82, Bytes{0, 0, 0, 5})), CtiCode::FRM_CTI_RECONNECT_CALL,
         30,
         [](const auto& b) {
             EXPECT_EQ(U32(b, 0), 0xFFFFu);
             EXPECT_EQ(U32(b, 4), 5u);
             // The 50 zero octets from 8 are both 25-octet device fields, left empty.
             EXPECT_TRUE(ZeroFrom(b, 8, 50));
         }},
        {19,
         apdu::Seq({apdu::Connection(3, "201"),
                    apdu::Tlv(0x16, apdu::Text("0123456789012345678901234567")),
                    apdu::Tlv(0x80, Bytes{1})}),
         CtiCode::FRM_CTI_SEND_DTMF, 28,
         [](const auto& b) {
             EXPECT_EQ(TextAt(b, 4, 25), "201");
             // The 28 digits sent are cut to 24 characters in the 25-octet field at 29, so the
             // field's last octet stays zero.
             EXPECT_EQ(TextAt(b, 29, 25), "012345678901234567890123");
         }},
        {17,
         apdu::Seq({apdu::Connection(3, "201"), apdu::Tlv(0x80, Bytes{1, 2}),
                    Correlator("dados")}),
         CtiCode::FRM_CTI_ASSOCIATE_DATA, 80,
         [](const auto& b) {
             // The octet at 4 comes before the device text at 5, and the correlator goes at 30 in
             // a 128-octet field.
             EXPECT_EQ(b[4], 1);
             EXPECT_EQ(TextAt(b, 5, 25), "201");
             EXPECT_EQ(TextAt(b, 30, 128), "dados");
         }},
        // Divert: deflect [0], directed pickup [1] and group pickup [2].
        {8,
         apdu::Seq({apdu::Tlv(0xA0, apdu::Cat({apdu::Connection(4, "201"), apdu::Called("300")})),
                    apdu::Tlv(0x04, apdu::Text("corr"))}),
         CtiCode::FRM_CTI_DEFLECT_CALL, 92,
         [](const auto& b) {
             EXPECT_EQ(U32(b, 0), 4u);
             // The same octet at 4 holds 1 here and 0 for the directed pickup below; the other
             // device goes at 30 and the correlator at 55.
             EXPECT_EQ(b[4], 1);
             EXPECT_EQ(TextAt(b, 5, 25), "201");
             EXPECT_EQ(TextAt(b, 30, 25), "300");
             EXPECT_EQ(TextAt(b, 55, 128), "corr");
         }},
        {8,
         apdu::Seq({apdu::Tlv(0xA1, apdu::Cat({apdu::Connection(4, "201"), apdu::Digits("205")}))}),
         CtiCode::FRM_CTI_DIRECTED_PICKUP, 92,
         [](const auto& b) {
             EXPECT_EQ(b[4], 0);
             EXPECT_EQ(TextAt(b, 30, 25), "205");
         }},
        {8, apdu::Seq({apdu::Tlv(0xA2, apdu::Digits("206"))}), CtiCode::FRM_CTI_GROUP_PICKUP, 77,
         [](const auto& b) {
             // Group pickup has no connection, so its 77-word layout starts with this octet and
             // puts the device at 1.
             EXPECT_EQ(b[0], 0);
             EXPECT_EQ(TextAt(b, 1, 25), "206");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // A fresh World for each case, so that no operation or pending answer carries over between
        // cases.
        World w;
        w.Associate();
        // Invoke id 10 is completed with status 0 below, and invoke id 11 with an error.
        w.Send(apdu::Invoke(10, c.op, c.argument));
        auto r = w.Request(c.code);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->words.size(), c.words);
        c.check(r->Bytes());
        // Another code and events leave it pending.
        w.Answer(CtiCode::FRM_CTI_ESCAPE, {0, 0}, r->context);
        w.Event(1, 201, CtiEvento::CTI_EVT_HELD);
        EXPECT_EQ(w.agent->OperationCount(), 1u);
        // Status 0 must give a ReturnResult [2] for invoke id 10 holding the opcode and a NULL (05
        // 00).
        w.Rsp(r->context, 0);
        EXPECT_EQ(
            apdu::Hex(*w.Next()),
            apdu::Hex(apdu::Tlv(0xA2, apdu::Cat({apdu::Int(10), apdu::Seq({apdu::Int(c.op),
                                                                           Bytes{0x05, 0x00}})}))));

        w.Send(apdu::Invoke(11, c.op, c.argument));
        r = w.Request(c.code);
        ASSERT_TRUE(r);
        // A non-zero status is passed through: status 4 with value 44 comes back as a ReturnError
        // with category 4 and value 44.
        w.Rsp(r->context, 4, 44);
        const apdu::Answer e = w.NextAnswer();
        EXPECT_EQ(e.kind, apdu::Answer::kError);
        EXPECT_EQ(e.category, 4u);
        EXPECT_EQ(e.value, 44);
        // Both operations of the case must be gone by now.
        EXPECT_TRUE(w.WaitIdle());
    }
}

// Each of these services is answered by the agent itself without any request reaching the
// exchange; every case uses invoke id 9, so one expected hex string fully fixes each answer.
TEST(CallControlTest, ServicesAnsweredAtOnce) {
    struct Case {
        std::int32_t op;
        Bytes argument;
        const char* answer;  // invoke id 9
    };
    const Case cases[] = {
        {3, apdu::Tlv(0xA0, apdu::Tlv(0x82, Bytes{0, 0, 0, 1})), "A4 06 02 01 09 81 01 01"},
        {4, apdu::Connection(1, "201"), "A4 06 02 01 09 81 01 01"},
        {11, apdu::Seq({apdu::Digits("201"), apdu::Called("300"), apdu::Enumerated(1)}),
         "A4 06 02 01 09 81 01 01"},
        {20, apdu::Seq({apdu::Connection(1, "201"), apdu::Digits("300")}),
         "A4 06 02 01 09 81 01 01"},
        {12, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(0)}),
         "A3 09 02 01 09 02 01 01 81 01 0F"},
        {15, apdu::Seq({apdu::Digits("201"), apdu::Tlv(0x80, Bytes{1})}),
         "A3 09 02 01 09 02 01 01 81 01 0F"},
        {52, apdu::Enumerated(2), "A2 0A 02 01 09 30 05 02 01 34 05 00"},
        {52, apdu::Seq({apdu::Enumerated(2)}), "A2 0A 02 01 09 30 05 02 01 34 05 00"},
        // Malformed arguments are rejected first.
        {12, apdu::Seq({apdu::Digits("201")}), "A4 06 02 01 09 80 01 02"},
        {15, apdu::Seq({apdu::Digits("201"), apdu::Tlv(0x89, Bytes{1})}),
         "A4 06 02 01 09 80 01 02"},
        {4, apdu::Tlv(0x04, Bytes{1}), "A4 06 02 01 09 81 01 03"},
        {52, apdu::Seq({apdu::Enumerated(2), apdu::Int(3)}), "A4 06 02 01 09 80 01 02"},
    };
    // A single World serves all cases, since none of them leaves an operation behind.
    World w;
    w.Associate();
    for (const Case& c : cases) {
        w.Send(apdu::Invoke(9, c.op, c.argument));
        EXPECT_EQ(apdu::Hex(*w.Next()), c.answer) << c.op;
    }
    // Proves that none of the cases registered an operation or sent anything to the exchange.
    EXPECT_EQ(w.agent->OperationCount(), 0u);
    EXPECT_FALSE(w.fake->requests.Pop(100ms).has_value());
}

class MakeCallTest : public ::testing::Test {
protected:
    // Starts a make call from "201" to `called` and answers it with event device `device`.
    std::uint32_t Start(const std::string& called, std::uint16_t device) {
        w.Associate();
        // Calling digits "201", the called device and correlator "c"; the request layout checked
        // below puts 1 at octet 0, the calling device at 1, the called device at 26 and the
        // correlator at 51 in a 128-octet field, 90 words in all.
        Bytes arg = apdu::Seq({apdu::Digits("201"), apdu::Called(called), Correlator("c")});
        w.Send(apdu::Invoke(20, 10, arg));
        auto r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
        EXPECT_TRUE(r);
        // Without a request the fixture returns 0, and callers then get no usable transaction
        // number.
        if (!r) return 0;
        const auto b = r->Bytes();
        EXPECT_EQ(r->words.size(), 90u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(TextAt(b, 1, 25), "201");
        EXPECT_EQ(TextAt(b, 26, 25), called);
        EXPECT_EQ(TextAt(b, 51, 128), "c");
        // Accepts the request and names `device` as the one whose events the operation then
        // follows; an event from any other device, such as 121 in the next test, is ignored.
        w.Rsp(r->context, 0, 0, device);
        // The request's context is the transaction number that a later REQUEST_FAILED event must
        // carry to reach this operation.
        return r->context;
    }
    World w;
};

TEST_F(MakeCallTest, EqualTextsAreRefusedBeforeAnyRequest) {
    w.Associate();
    // Calling and called texts that are equal, even when both are empty, are refused with error
    // value 6, and no request is sent.
    w.Send(apdu::Invoke(1, 10, apdu::Seq({apdu::Digits(""), apdu::Called("")})));
    EXPECT_EQ(apdu::Hex(*w.Next()), "A3 09 02 01 01 02 01 01 81 01 06");
    w.Send(apdu::Invoke(2, 10, apdu::Seq({apdu::Digits("201"), apdu::Called("201")})));
    EXPECT_EQ(w.NextAnswer().value, 6);
    EXPECT_FALSE(w.fake->requests.Pop(100ms).has_value());
}

TEST_F(MakeCallTest, WithACalledNumberCompletesOnPrivateEventOfItsDevice) {
    Start("300", 120);
    // Call 55 on device 121 must not complete the operation.
    w.Event(55, 121, CtiEvento::CTI_EVT_PRIVATE_0);  // another device
    w.Event(55, 120, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    // SERVICE_INITIATED only sets the make-call cause mark and does not complete the operation
    // while a called number was given.
    EXPECT_EQ(w.agent->EventCauseMark(), CstaAgente::kCauseMarkMakeCall);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    w.Event(55, 120, CtiEvento::CTI_EVT_PRIVATE_0);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.opcode, 10);
    // ConnectionID { [2] 00 00 00 37, [0] "201" }
    EXPECT_EQ(apdu::Hex(a.rest), "6B 0B 82 04 00 00 00 37 80 03 32 30 31");
    EXPECT_TRUE(w.WaitIdle());
}

TEST_F(MakeCallTest, WithoutACalledNumberCompletesOnServiceInitiated) {
    Start("", 120);
    // With no called number, PRIVATE_0 does not complete the operation; the order of the previous
    // test is reversed.
    w.Event(56, 120, CtiEvento::CTI_EVT_PRIVATE_0);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    w.Event(56, 120, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    EXPECT_EQ(w.NextAnswer().kind, apdu::Answer::kResult);
}

TEST_F(MakeCallTest, FailuresAndRefusals) {
    const std::uint32_t t = Start("300", 120);
    // FAILED completes the make call with category 1 and value 6.
    w.Event(57, 120, CtiEvento::CTI_EVT_FAILED);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.category, 1u);
    EXPECT_EQ(a.value, 6);

    // Request failed: only with its own transaction number.
    w.Send(apdu::Invoke(21, 10, apdu::Seq({apdu::Digits("201"), apdu::Called("301")})));
    auto r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r);
    // A REQUEST_FAILED payload of 12 octets that carries the transaction number little-endian at 8
    // and 9.
    std::vector<std::uint8_t> failed(12, 0);
    failed[8] = static_cast<std::uint8_t>(t);  // the earlier operation's number
    failed[9] = static_cast<std::uint8_t>(t >> 8);
    // The number of the operation that already finished matches nothing, so the count stays 1.
    w.Event(0, 0, CtiEvento::CTI_EVT_REQUEST_FAILED, failed);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    failed[8] = static_cast<std::uint8_t>(r->context);
    failed[9] = static_cast<std::uint8_t>(r->context >> 8);
    w.Event(0, 0, CtiEvento::CTI_EVT_REQUEST_FAILED, failed);
    // Only the matching number fails invoke 21, with value 1.
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 21);
    EXPECT_EQ(a.value, 1);

    // The exchange refuses.
    w.Send(apdu::Invoke(22, 10, apdu::Seq({apdu::Digits("201"), apdu::Called("301")})));
    r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r.has_value());
    // An exchange refusal passes its status and value through as the category and value.
    w.Rsp(r->context, 2, 7);
    a = w.NextAnswer();
    EXPECT_EQ(a.category, 2u);
    EXPECT_EQ(a.value, 7);
    EXPECT_TRUE(w.WaitIdle());
}

// The exchange's originated event: {u16, u16 subject flag, originator, calling, subject,
// called, correlator}.
std::vector<std::uint8_t> Originated(const std::string& calling, const std::string& called) {
    // Two u16 come first (0, then 0xFFFF as the subject flag), then five NUL-terminated texts:
    // originator and calling both set to `calling`, an empty subject, `called`, and an empty
    // correlator.
    std::vector<std::uint8_t> b = {0, 0, 0xFF, 0xFF};
    for (const std::string& t : {calling, calling, std::string(), called, std::string()}) {
        b.insert(b.end(), t.begin(), t.end());
        b.push_back(0);
    }
    return b;
}

// The call of a make call from 201 to `called` on device 120, as the exchange reports it.
void Made(World& w, std::uint32_t call, const std::string& called) {
    // This order of events on device 120 completes a make call that has a called number:
    // SERVICE_INITIATED, then ORIGINATED naming the number, then PRIVATE_0.
    w.Event(call, 120, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    w.Event(call, 120, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", called));
    w.Event(call, 120, CtiEvento::CTI_EVT_PRIVATE_0);
}

// Reads the call from a ConnectionID result such as "6B 0B 82 04 00 00 00 37 ...": octets 4 to 7,
// most significant first, give 0x37. A result shorter than 8 octets gives 0.
std::uint32_t CallOf(const apdu::Answer& a) {
    if (a.rest.size() < 8) return 0;
    return (std::uint32_t{a.rest[4]} << 24) | (a.rest[5] << 16) | (a.rest[6] << 8) | a.rest[7];
}

// A make call that timed out (on the agent's shortened operation timer) owes its call: the next
// make call of the same device and number is answered at once with (3, 3), resource busy, and
// sends nothing; one to another number goes, and gets its own call whatever comes between. Once
// the late call has come, the number goes again. One whose request failed at the exchange owes
// nothing.
TEST_F(MakeCallTest, OneThatTimedOutOwesItsCallItsNumberIsRefusedUntilItComes) {
    constexpr std::uint32_t kTimeoutMs = 1000;
    w.agent->SetOperationTimeoutMs(kTimeoutMs);
    Start("300", 120);
    // One tick past the shortened timeout fires the timer, and invoke 20 gets category 3 with
    // value 1.
    w.Elapse(kTimeoutMs + Timer::kTickMs);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 20);
    EXPECT_EQ(a.category, 3u);
    EXPECT_EQ(a.value, 1);

    // Each correlator is the invoke id as text, so the field at 51 tells which make call a request
    // belongs to.
    auto invoke = [this](std::int32_t invokeId, const std::string& called) {
        w.Send(apdu::Invoke(invokeId, 10,
                            apdu::Seq({apdu::Digits("201"), apdu::Called(called),
                                       Correlator(std::to_string(invokeId))})));
    };
    // The make call's request is the next the exchange sees; the exchange accepts it.
    auto goes = [&](std::int32_t invokeId, const std::string& called) {
        invoke(invokeId, called);
        auto r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
        EXPECT_TRUE(r);
        // A missing request yields 0, which no test later relies on.
        if (!r) return 0u;
        EXPECT_EQ(TextAt(r->Bytes(), 51, 128), std::to_string(invokeId));
        w.Rsp(r->context, 0, 0, 120);
        return r->context;
    };
    // Refused at once, answered before Send returns.
    invoke(21, "300");
    // Next(0ms) does not wait, because the refusal is already queued when Send returns.
    EXPECT_EQ(apdu::Hex(*w.Next(0ms)), "A3 09 02 01 15 02 01 01 83 01 03");
    // To another number: the first request the exchange sees after the time-out is this one.
    goes(22, "301");
    // The late call's events among its own.
    w.Event(0x61, 120, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    w.Event(0x60, 120, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    w.Event(0x60, 120, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", "300"));
    w.Event(0x61, 120, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", "301"));
    w.Event(0x60, 120, CtiEvento::CTI_EVT_PRIVATE_0);
    w.Event(0x61, 120, CtiEvento::CTI_EVT_PRIVATE_0);
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 22);
    // 22 gets 0x61 even though the events of 0x60 came first.
    EXPECT_EQ(CallOf(a), 0x61u);

    // The late call has come: the number goes again.
    goes(23, "300");
    Made(w, 0x62, "300");
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 23);
    EXPECT_EQ(CallOf(a), 0x62u);

    // A request that failed owes nothing.
    const std::uint32_t failing = goes(24, "300");
    std::vector<std::uint8_t> failed(12, 0);
    failed[8] = static_cast<std::uint8_t>(failing);
    failed[9] = static_cast<std::uint8_t>(failing >> 8);
    // The failure carries 24's transaction number, so 24 ends with value 1 and leaves nothing
    // owed.
    w.Event(0, 0, CtiEvento::CTI_EVT_REQUEST_FAILED, failed);
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 24);
    EXPECT_EQ(a.value, 1);
    // Sent right after the failure, 300 goes to the exchange instead of being refused.
    goes(25, "300");
    Made(w, 0x63, "300");
    EXPECT_EQ(CallOf(w.NextAnswer()), 0x63u);
    // The make call that timed out stayed, silent, to end its window; it goes when it ends.
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    // Moving the clock past twice the timeout ends that window, after which the agent is idle and
    // nothing more is answered.
    w.Elapse(2 * kTimeoutMs + Timer::kTickMs);
    EXPECT_TRUE(w.WaitIdle());
    EXPECT_FALSE(w.Next(0ms).has_value());
}

// Two make calls from one device. To one number, or without one, the second's request goes only
// once the first has its call (its agent wakes it through the router); to two numbers both go at
// once and the exchange's originated events tell their calls apart, whichever comes first. Each
// completes with its own call. One whose time runs out while it waits sends nothing, and one the
// exchange refuses passes the turn on.
TEST(CallControlTest, TwoMakeCallsFromOneDeviceGetTheirOwnCalls) {
    // Pairs of called numbers for two make calls: the same number, a number and none, none twice,
    // and none then a number. All of these must be serialised.
    const std::pair<std::string, std::string> numbers[] = {
        {"202", "202"}, {"202", ""}, {"", ""}, {"", "202"}};
    World w;
    w.Associate();
    // Calls are numbered from 0x120, and made() uses the current value and then advances it.
    std::uint32_t call = 0x120;
    int invoke = 30;
    auto made = [&](const std::string& called) {
        w.Event(call, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
        w.Event(call, 201, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", called));
        w.Event(call, 201, CtiEvento::CTI_EVT_PRIVATE_0);
        return call++;
    };
    auto send = [&](const std::string& called) {
        w.Send(apdu::Invoke(invoke, 10,
                            apdu::Seq({apdu::Digits("201"), apdu::Called(called),
                                       Correlator(std::to_string(invoke))})));
        return invoke++;
    };
    // The next request the exchange sees is that make call's; the exchange accepts it.
    auto taken = [&](int id) {
        auto r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
        ASSERT_TRUE(r);
        EXPECT_EQ(TextAt(r->Bytes(), 51, 128), std::to_string(id));
        w.Rsp(r->context, 0, 0, 201);
    };
    auto completes = [&](int id, std::uint32_t its) {
        const apdu::Answer a = w.NextAnswer();
        EXPECT_EQ(a.invokeId, id);
        EXPECT_EQ(CallOf(a), its);
    };
    for (const auto& [first, second] : numbers) {
        SCOPED_TRACE(first + " then " + second);
        // Both make calls are sent before either is taken, so the second has to wait.
        const int one = send(first);
        const int two = send(second);
        taken(one);
        completes(one, made(first));
        // Only now the second request: the next the exchange sees.
        taken(two);
        completes(two, made(second));
    }
    {
        // Different numbers let both requests go before any event arrives.
        SCOPED_TRACE("two numbers, the second's call reported first");
        const int one = send("202");
        const int two = send("203");
        taken(one);
        taken(two);
        // Reserves only `first`; `first + 1` is skipped by the increment at the end of the block.
        const std::uint32_t first = call++;
        w.Event(first + 1, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
        w.Event(first, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
        w.Event(first + 1, 201, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", "203"));
        w.Event(first, 201, CtiEvento::CTI_EVT_ORIGINATED, Originated("201", "202"));
        w.Event(first + 1, 201, CtiEvento::CTI_EVT_PRIVATE_0);
        completes(two, first + 1);
        w.Event(first, 201, CtiEvento::CTI_EVT_PRIVATE_0);
        completes(one, first);
        // Moves the counter past first + 1, the second call used here.
        ++call;
    }

    // The first refused by the exchange: the second goes. Its time runs out at the exchange,
    // the third's while it waits: (3, 1) each, the third's request never sent.
    constexpr std::uint32_t kTimeoutMs = 1000;
    w.agent->SetOperationTimeoutMs(kTimeoutMs);
    const int one = send("202");
    const int two = send("202");
    auto r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r);
    // The first is refused with (2, 9), and that alone lets the second's request go.
    w.Rsp(r->context, 2, 9);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, one);
    EXPECT_EQ(a.category, 2u);
    EXPECT_EQ(a.value, 9);
    r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r);
    EXPECT_EQ(TextAt(r->Bytes(), 51, 128), std::to_string(two));
    w.Rsp(r->context, 0, 0, 201);
    // The third is sent while the second is still in progress with the same number, so it waits.
    const int three = send("202");
    w.Elapse(kTimeoutMs + Timer::kTickMs);
    std::set<int> timedOut;
    // The order of the two time-outs is not fixed, so they are collected into a set.
    for (int n = 0; n < 2; ++n) {
        a = w.NextAnswer();
        timedOut.insert(a.invokeId);
        EXPECT_EQ(a.category, 3u);
        EXPECT_EQ(a.value, 1);
    }
    EXPECT_EQ(timedOut, (std::set<int>{two, three}));
    // The next request the exchange sees is the next make call's, to a number owing nothing.
    const int four = send("205");
    r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r);
    EXPECT_EQ(TextAt(r->Bytes(), 51, 128), std::to_string(four));
    w.Rsp(r->context, 0, 0, 201);
    const std::uint32_t its = made("205");
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, four);
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(CallOf(a), its);
    // The second's call is owed: its number is refused at once until the window it keeps is over
    // (its timer, which the test moves), then it goes.
    w.Send(apdu::Invoke(60, 10, apdu::Seq({apdu::Digits("201"), apdu::Called("202")})));
    EXPECT_EQ(apdu::Hex(*w.Next(0ms)), "A3 09 02 01 3C 02 01 01 83 01 03");
    // Twice the timeout plus a tick ends the second's window, and 202 goes again.
    w.Elapse(2 * kTimeoutMs + Timer::kTickMs);
    EXPECT_TRUE(w.WaitIdle());
    const int five = send("202");
    r = w.Request(CtiCode::FRM_CTI_MAKE_CALL);
    ASSERT_TRUE(r);
    EXPECT_EQ(TextAt(r->Bytes(), 51, 128), std::to_string(five));
    w.Rsp(r->context, 0, 0, 201);
    const std::uint32_t fifth = made("202");
    EXPECT_EQ(CallOf(w.NextAnswer()), fifth);
    EXPECT_TRUE(w.WaitIdle());
}

TEST(CallControlTest, HoldCompletesOnHeldOrEndsSilentlyAfterClearedThenInitiated) {
    World w;
    Queue<CtiRequestSeen> notices;
    // A device 130 on the exchange, so that notices sent to it can be seen.
    FakeDevice device(130, &w.pabx, notices);
    w.Associate();
    const Bytes arg = apdu::Seq({apdu::Connection(7, "201"), apdu::Tlv(0x01, Bytes{1})});
    w.Send(apdu::Invoke(1, 9, arg));
    auto r = w.Request(CtiCode::FRM_CTI_HOLD_CALL);
    ASSERT_TRUE(r);
    w.Rsp(r->context, 0, 0, 130);
    // HELD from device 131 is ignored because the operation follows 130.
    w.Event(7, 131, CtiEvento::CTI_EVT_HELD);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    w.Event(7, 130, CtiEvento::CTI_EVT_SERVICE_INITIATED);  // not cleared yet: keep
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    // HELD on 130 completes the hold with a result for opcode 9.
    w.Event(7, 130, CtiEvento::CTI_EVT_HELD);
    EXPECT_EQ(apdu::Hex(*w.Next()), "A2 0A 02 01 01 30 05 02 01 09 05 00");

    w.Send(apdu::Invoke(2, 9, arg));
    r = w.Request(CtiCode::FRM_CTI_HOLD_CALL);
    ASSERT_TRUE(r.has_value());
    w.Rsp(r->context, 0, 0, 130);
    // CONNECTION_CLEARED followed by SERVICE_INITIATED on 130 ends the second hold without an
    // answer, and sends a notice to the device instead.
    w.Event(0x00017008, 130, CtiEvento::CTI_EVT_CONNECTION_CLEARED);
    w.Event(0x00017008, 130, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    auto notice = notices.Pop();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, OtherCode::CTI_DEVICE_NOTICE);
    // The notice has 31 words, and its last word is 0xFFFF.
    ASSERT_EQ(notice->words.size(), 31u);
    EXPECT_EQ(notice->words[30], 0xFFFF);
    const auto b = notice->Bytes();
    EXPECT_EQ(U32(b, 0), 5u);
    // Only the low 16 bits of call 0x00017008 are in the notice, at 4, with the device 130 at 6.
    EXPECT_EQ(b[4] | (b[5] << 8), 0x7008);
    EXPECT_EQ(b[6] | (b[7] << 8), 130);
    // The u32 at 8 is not the hold's own transaction number.
    EXPECT_NE(U32(b, 8), r->context);
    EXPECT_TRUE(ZeroFrom(b, 12, 48));
    EXPECT_TRUE(w.WaitIdle());
    // Waits 200 ms to prove that invoke 2 never gets an answer.
    EXPECT_FALSE(w.Next(200ms).has_value());  // no answer for that invoke
}

TEST(CallControlTest, ParkCompletesOnQueuedAndTimesOutAfter24Seconds) {
    World w;
    w.Associate();
    const Bytes arg = apdu::Seq({apdu::Connection(7, "201"), apdu::Called("700"), Correlator("p")});
    w.Send(apdu::Invoke(1, 18, arg));
    auto r = w.Request(CtiCode::FRM_CTI_PARK_CALL);
    ASSERT_TRUE(r);
    // The park request has 80 words and puts the correlator at 30.
    EXPECT_EQ(r->words.size(), 80u);
    EXPECT_EQ(TextAt(r->Bytes(), 30, 128), "p");
    w.Rsp(r->context, 0, 0, 201);
    // QUEUED on the call completes the park.
    w.Event(7, 201, CtiEvento::CTI_EVT_QUEUED);
    EXPECT_EQ(w.NextAnswer().kind, apdu::Answer::kResult);

    w.Send(apdu::Invoke(2, 18, arg));
    r = w.Request(CtiCode::FRM_CTI_PARK_CALL);
    ASSERT_TRUE(r.has_value());
    w.Rsp(r->context, 0, 0, 201);
    w.Event(7, 201, CtiEvento::CTI_EVT_FAILED);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.category, 1u);
    // A failed park reports value 2, where a failed make call or transfer reports 6.
    EXPECT_EQ(a.value, 2);

    w.Send(apdu::Invoke(3, 18, arg));
    // No Rsp is given this time, so only the timer can end the operation.
    ASSERT_TRUE(w.Request(CtiCode::FRM_CTI_PARK_CALL));
    w.Elapse(8100);
    // After Elapse(8100) there is still no answer; the time-out (3, 1) arrives only after
    // Elapse(24100).
    EXPECT_FALSE(w.Next(200ms).has_value());
    w.Elapse(24100);
    a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 3);
    EXPECT_EQ(a.category, 3u);
    EXPECT_EQ(a.value, 1);
}

TEST(CallControlTest, ConsultationCompletesOnServiceInitiatedOfAnotherCall) {
    World w;
    w.Associate();
    w.Send(apdu::Invoke(1, 7, apdu::Seq({apdu::Connection(7, "201"), apdu::Called("300")})));
    auto r = w.Request(CtiCode::FRM_CTI_CONSULTATION_CALL);
    ASSERT_TRUE(r);
    EXPECT_EQ(TextAt(r->Bytes(), 30, 25), "300");
    w.Rsp(r->context, 0, 0, 201);
    // SERVICE_INITIATED on the consulted call 7 neither completes the operation nor sets a cause
    // mark.
    w.Event(7, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);  // the existing call
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    EXPECT_EQ(w.agent->EventCauseMark(), 0u);
    // SERVICE_INITIATED on another call (8) completes, and the result names call 8 with device
    // "201".
    w.Event(8, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(apdu::Hex(a.rest), "6B 0B 82 04 00 00 00 08 80 03 32 30 31");
}

TEST(CallControlTest, SingleStepTransferNoticesAndCompletesOnTransferred) {
    World w;
    Queue<CtiRequestSeen> notices;
    FakeDevice device(201, &w.pabx, notices);
    w.Associate();
    // Transferred-to given as a device number: the other device field stays empty.
    w.Send(apdu::Invoke(1, 50, apdu::Seq({apdu::Connection(7, "201"), apdu::Number(300)})));
    auto r = w.Request(CtiCode::FRM_CTI_SINGLE_STEP_TRANSFER);
    ASSERT_TRUE(r);
    // A device number leaves the 25-octet device field at 30 empty.
    EXPECT_TRUE(ZeroFrom(r->Bytes(), 30, 25));
    w.Rsp(r->context, 0, 0, 201);
    // DELIVERED and QUEUED do not complete the transfer; each sends a notice to device 201, and
    // both are drained here.
    w.Event(7, 201, CtiEvento::CTI_EVT_DELIVERED);
    w.Event(7, 201, CtiEvento::CTI_EVT_QUEUED);
    EXPECT_TRUE(notices.Pop());
    EXPECT_TRUE(notices.Pop());
    CtiPayload p;
    // The transferred record: two u32 zeros, three calls, three u16 devices, then four texts.
    p.U32(0).U32(0).U32(0x11).U32(0x12).U32(0x13).U16(201).U16(202).U16(0);
    p.Text("201").Text("202").Text("203").Text("");
    w.Event(7, 201, CtiEvento::CTI_EVT_TRANSFERRED, p.bytes);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.opcode, 50);
}

TEST(ConferenceTransferResultTest, ConferenceResultFromTheConferencedRecord) {
    // Parties: device A (201), device B (202), device C (203), and 209; call B is not 0xFFFF.
    CtiPayload p;
    // A u32 zero, the calls 0x100 and 0x200, three devices each with its text, an empty text, the
    // party count 4, then the four parties.
    p.U32(0).U32(0x100).U32(0x200).U16(201).Text("201").U16(202).Text("202").U16(203);
    p.Text("203").Text("").U16(4);
    p.U16(201).Text("201").U16(202).Text("202").U16(203).Text("203").U16(209).Text("209");
    const CtiConferencedEvent record(p.Data(), p.Size());
    CstaConnectionListResult result(false);
    // 0x300 is given as the conference's call, and every item's new connection takes it.
    CstaConferenceCall::BuildResult(record, 0x300, result);
    EXPECT_EQ(result.call.call, 0x300u);
    EXPECT_STREQ(result.call.device.Text(), "201");
    ASSERT_EQ(result.connections.items.NumeroDeItens(), 4);
    // The first party has no old connection (0xFFFF, unset), and the others take 0x100, 0x200 and
    // 0x300 in that order.
    const std::uint32_t olds[] = {0xFFFF, 0x100, 0x200, 0x300};
    for (int i = 0; i < 4; ++i) {
        const ConnectionListItem* item = result.connections.items[i];
        EXPECT_EQ(item->newConnection.call, 0x300u);
        EXPECT_STREQ(item->endpoint.Text(), record.parties[i].name.c_str());
        EXPECT_EQ(item->oldConnection.call, olds[i]) << i;
        EXPECT_EQ(item->oldConnection.IsSet(), i != 0) << i;
    }

    // No parties: only the conference call, no connections element.
    CtiPayload none;
    // The same layout with a party count of 0.
    none.U32(0).U32(1).U32(0xFFFF).U16(1).Text("a").U16(2).Text("b").U16(3).Text("c");
    none.Text("").U16(0);
    CstaConnectionListResult empty(false);
    CstaConferenceCall::BuildResult(CtiConferencedEvent(none.Data(), none.Size()), 5, empty);
    BER_Buffer out;
    empty.Encode(out);
    // With no parties, the encoding holds the conference ConnectionID alone and no connections
    // element.
    EXPECT_EQ(apdu::Hex(Bytes(out.Data(), out.Data() + out.Size())),
              "30 0B 6B 09 82 04 00 00 00 05 80 01 61");
}

TEST(ConferenceTransferResultTest, TransferResultsFromTheTransferredRecord) {
    CtiPayload p;
    p.U32(0).U32(0).U32(0xA).U32(0xB).U32(0xC).U16(1).U16(2).U16(3);
    p.Text("s1").Text("s2").Text("s3").Text("");
    const CtiTransferredEvent record(p.Data(), p.Size());

    // Calls 0xA, 0xB and 0xC, devices 1 to 3, texts s1 to s3.
    CstaConnectionListResult transfer(true);
    CstaTransferCall::BuildResult(record, transfer);
    // The transfer result takes the second call and text (0xB, "s2") and builds two items: the
    // first with new connection 0xC and old device "s3", the second with old connection 0xB and no
    // endpoint.
    EXPECT_EQ(transfer.call.call, 0xBu);
    EXPECT_STREQ(transfer.call.device.Text(), "s2");
    ASSERT_EQ(transfer.connections.items.NumeroDeItens(), 2);
    EXPECT_EQ(transfer.connections.items[0]->newConnection.call, 0xCu);
    EXPECT_STREQ(transfer.connections.items[0]->oldConnection.device.Text(), "s3");
    EXPECT_EQ(transfer.connections.items[1]->oldConnection.call, 0xBu);
    EXPECT_FALSE(transfer.connections.items[1]->endpoint.IsSet());

    CstaConnectionListResult single(false);
    CstaSingleStepTransfer::BuildResult(record, single);
    // The single-step result takes the third call (0xC); its first item's old connection is 0xA,
    // and its second item has no old connection.
    EXPECT_EQ(single.call.call, 0xCu);
    EXPECT_EQ(single.connections.items[0]->oldConnection.call, 0xAu);
    EXPECT_FALSE(single.connections.items[1]->oldConnection.IsSet());
    BER_Buffer out;
    single.Encode(out);
    // The second item has the new connection only: wrapper [CONTEXT 0].
    const Bytes octets(out.Data(), out.Data() + out.Size());
    // Searches for the second item's encoding inside the whole result, and prints all its octets
    // on failure.
    EXPECT_NE(apdu::Hex(octets).find("A0 0C 6B 0A 82 04 00 00 00 0C 80 02 73 32"),
              std::string::npos)
        << apdu::Hex(octets);
}

TEST(CallControlTest, ConferenceAndTransferCompleteOnTheirEvents) {
    World w;
    w.Associate();
    w.Send(apdu::Invoke(1, 6, Pair(1, "201", 2, "202")));
    auto r = w.Request(CtiCode::FRM_CTI_CONFERENCE_CALL);
    ASSERT_TRUE(r);
    w.Rsp(r->context, 0, 0, 201);
    CtiPayload c;
    c.U32(0).U32(1).U32(0xFFFF).U16(201).Text("201").U16(202).Text("202").U16(0).Text("");
    c.Text("").U16(1).U16(202).Text("202");
    // The conferenced record follows the layout of the test above, with one party; the event
    // completes the conference with a result for opcode 6.
    w.Event(3, 201, CtiEvento::CTI_EVT_CONFERENCED, c.bytes);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.opcode, 6);

    w.Send(apdu::Invoke(2, 16, Pair(1, "201", 2, "202")));
    r = w.Request(CtiCode::FRM_CTI_TRANSFER_CALL);
    ASSERT_TRUE(r.has_value());
    w.Rsp(r->context, 0, 0, 201);
    // FAILED completes the transfer with category 1 and value 6.
    w.Event(3, 201, CtiEvento::CTI_EVT_FAILED);
    a = w.NextAnswer();
    EXPECT_EQ(a.category, 1u);
    EXPECT_EQ(a.value, 6);
}

}  // namespace

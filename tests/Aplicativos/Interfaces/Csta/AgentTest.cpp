// The agent: association, refusals before the services, the routing of the exchange's answers,
// events and timers to the pending operations, and what a client may hold.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Aplicativos/Interfaces/Csta/CstaTestWorld.h"
#include "support/DebugCapture.h"

namespace {

using namespace csta_test;
using apdu::Bytes;

// An answer-completed invoke: answer call on connection (call 7, device "201").
Bytes AnswerCall(std::int32_t invokeId) {
    return apdu::Invoke(invokeId, 2, apdu::Connection(7, "201"));
}

TEST(CstaAgenteTest, AcceptsTheRightPasswordAndRefusesAnyOther) {
    {
        World w;
        w.Send(apdu::Aarq("a", "6092"));
        EXPECT_EQ(w.Next(), apdu::kAareAccepted);
        EXPECT_TRUE(w.agent->IsAssociated());
    }
    World other;  // one world at a time: the message pool is the process's
    other.Send(apdu::Aarq("a", "6093"));
    EXPECT_EQ(other.Next(), apdu::AareRefused());
    EXPECT_FALSE(other.agent->IsAssociated());
    // Invokes stay refused: no association.
    other.Send(AnswerCall(5));
    EXPECT_EQ(apdu::Hex(*other.Next()), "A3 09 02 01 05 02 01 01 86 01 00");

    // A password longer or shorter than the right one is refused too.
    other.Send(apdu::Aarq("a", "60921"));
    EXPECT_EQ(other.Next(), apdu::AareRefused());
    other.Send(apdu::Aarq("a", "609"));
    EXPECT_EQ(other.Next(), apdu::AareRefused());
}

TEST(CstaAgenteTest, AnAssociationRequestWithoutProtocolVersionChecksAnEmptyPassword) {
    World w;
    // No [0] protocol-version: nothing of it is taken, so the empty password is checked.
    const Bytes aarq = apdu::Aarq("a", "6092");
    Bytes cut = {0x60};
    const Bytes rest(aarq.begin() + 6, aarq.end());  // drops 60 L 80 02 07 80
    cut.push_back(static_cast<std::uint8_t>(rest.size()));
    cut.insert(cut.end(), rest.begin(), rest.end());
    w.Send(cut);
    EXPECT_EQ(w.Next(), apdu::AareRefused());
}

TEST(CstaAgenteTest, LoginRefusalsAbortOrRefuse) {
    struct Case {
        int login;
        Bytes answer;
    };
    const Case cases[] = {
        {CstaAgente::kLoginCtiDisabled, apdu::kAbrt},
        {CstaAgente::kLoginAbort, apdu::kAbrt},
        {CstaAgente::kLoginRefuse, apdu::AareRefused()},
    };
    for (const Case& c : cases) {
        World w;
        w.agent->loginAnswer = c.login;
        w.Send(apdu::Aarq("a", "6092"));
        EXPECT_EQ(w.Next(), c.answer) << c.login;
        EXPECT_FALSE(w.agent->IsAssociated());
        EXPECT_EQ(w.agent->AssociationType(), CstaAgente::kNoAssociation);
        EXPECT_FALSE(w.agent->LoginOk());
    }
}

TEST(CstaAgenteTest, InvokeWithoutLoginMarkIsAnsweredNetworkBusy) {
    World w;
    w.agent->markLogin = false;
    w.Send(apdu::Aarq("a", "6092"));
    EXPECT_EQ(w.Next(), apdu::kAareAccepted);
    w.Send(AnswerCall(5));
    EXPECT_EQ(apdu::Hex(*w.Next()), "A3 09 02 01 05 02 01 01 83 01 04");
}

TEST(CstaAgenteTest, ReleaseAnswersAndDeletesEveryOperationAndMonitor) {
    World w;
    w.LoadDevices({{201, "201"}});
    w.Associate();
    w.Send(AnswerCall(1));
    ASSERT_TRUE(w.Request(CtiCode::FRM_CTI_ANSWER_CALL));
    w.Call(2, 71, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(1)}));
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    EXPECT_EQ(w.agent->MonitorCount(), 1u);

    w.Send(apdu::kRlrq);
    EXPECT_EQ(w.Next(), apdu::kRlre);
    EXPECT_EQ(w.agent->ends.load(), 1);
    EXPECT_EQ(w.agent->OperationCount(), 0u);
    EXPECT_EQ(w.agent->MonitorCount(), 0u);
    EXPECT_EQ(w.agent->CrossRefIdsInUse(), 0u);
    EXPECT_FALSE(w.agent->IsAssociated());

    // A release without association is answered and ends nothing.
    w.Send(apdu::kRlrq);
    EXPECT_EQ(w.Next(), apdu::kRlre);
    EXPECT_EQ(w.agent->ends.load(), 1);
}

TEST(CstaAgenteTest, AbortIsNotAnsweredAndEndsTheAssociation) {
    World w;
    w.Associate();
    w.Send(AnswerCall(1));
    w.Send({0x64, 0x03, 0x80, 0x01, 0x00});
    EXPECT_EQ(w.agent->ends.load(), 1);
    EXPECT_EQ(w.agent->OperationCount(), 0u);
    // The next APDU is the refusal of the next invoke: the abort was not answered.
    w.Send(AnswerCall(2));
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 2);
    EXPECT_EQ(a.category, 6u);
}

TEST(CstaAgenteTest, UnservedOperationsAreRejectedAndLeaveNothingPending) {
    World w;
    w.Associate();
    for (std::int32_t op : {503, 507, 510, 0, 21, 99, 70000, -1}) {
        w.Send(apdu::Invoke(5, op, apdu::Seq({})));
        EXPECT_EQ(apdu::Hex(*w.Next()), "A4 06 02 01 05 81 01 01") << op;
    }
    EXPECT_EQ(w.agent->OperationCount(), 0u);
}

TEST(CstaAgenteTest, MalformedInvokesAreRejectedAndTheAssociationGoesOn) {
    World w;
    w.Associate();
    struct Case {
        Bytes invoke;
        const char* reject;
    };
    const Case cases[] = {
        // The invoke id is not an INTEGER: the Reject carries a NULL invoke id.
        {{0xA1, 0x04, 0x05, 0x00, 0x02, 0x01}, "A4 05 05 00 80 01 02"},
        // The invoke's length runs past the octets.
        {{0xA1, 0x10, 0x02, 0x01, 0x07}, "A4 05 05 00 80 01 02"},
        // The operation value is missing.
        {{0xA1, 0x03, 0x02, 0x01, 0x07}, "A4 06 02 01 07 80 01 02"},
        // The operation value is an OCTET STRING.
        {{0xA1, 0x05, 0x02, 0x01, 0x07, 0x04, 0x00}, "A4 06 02 01 07 80 01 02"},
        // The argument's SEQUENCE runs past the invoke.
        {apdu::Invoke(7, 2, {0x30, 0x7F, 0x6B}), "A4 06 02 01 07 80 01 02"},
        // A ConnectionID whose call octets are cut.
        {apdu::Invoke(8, 5, {0x6B, 0x04, 0x82, 0x08, 0x00, 0x00}), "A4 06 02 01 08 80 01 02"},
    };
    for (const Case& c : cases) {
        w.Send(c.invoke);
        auto b = w.Next();
        ASSERT_TRUE(b.has_value()) << apdu::Hex(c.invoke);
        EXPECT_EQ(apdu::Hex(*b), c.reject) << apdu::Hex(c.invoke);
    }
    // Other first octets are ignored; the association still serves.
    w.Send({0xA2, 0x03, 0x02, 0x01, 0x01});
    w.Send({0x30, 0x00});
    w.Send(AnswerCall(9));
    auto r = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    ASSERT_TRUE(r);
    w.Rsp(r->context, 0);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.invokeId, 9);
}

TEST(CstaAgenteTest, AnAnswerCompletesOnlyTheOperationWhoseRequestItAnswers) {
    World w;
    w.Associate();
    w.Send(AnswerCall(1));
    auto first = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    w.Send(AnswerCall(2));
    auto second = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->context, second->context);
    EXPECT_EQ(first->origin, World::kAgentId);

    w.Rsp(second->context, 0);
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.invokeId, 2);
    EXPECT_EQ(w.agent->OperationCount(), 1u);

    // An answer to no pending request, and one from another object, are dropped: the agent
    // takes its messages in order, and the next APDU is the answer to the first request.
    w.Rsp(60000, 0);
    Mensagens::Send(nullptr, 999, World::kAgentId, MSG_CTI, CtiCode::FRM_CTI_RSP,
                    std::vector<std::uint16_t>(7, 0).data(), 7);

    w.Rsp(first->context, 2, 5);
    a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kError);
    EXPECT_EQ(a.invokeId, 1);
    EXPECT_EQ(a.category, 2u);
    EXPECT_EQ(a.value, 5);
    EXPECT_TRUE(w.WaitIdle());
}

TEST(CstaAgenteTest, AnAnswerByInvokeIdReachesThatOperationAlone) {
    World w;
    w.Associate();
    // A snapshot (invoke 1) asks with its invoke id as context; an answer call's first
    // transaction number may be anything, and a snapshot answer never reaches it.
    w.Send(apdu::Invoke(1, 75, apdu::Connection(9, "")));
    auto snapshot = w.Request(CtiCode::FRM_CTI_SNAPSHOT_CALL);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->context, 1u);
    w.Send(AnswerCall(2));
    ASSERT_TRUE(w.Request(CtiCode::FRM_CTI_ANSWER_CALL));
    w.Answer(CtiCode::FRM_CTI_SNAPSHOT_CALL_RSP, {9, 0, 0, 0}, 1);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(a.invokeId, 1);
    EXPECT_EQ(a.opcode, 75);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
}

TEST(CstaAgenteTest, RequestFailedEventReachesOperationsButNoMonitor) {
    World w;
    w.LoadDevices({{201, "201"}});
    w.Associate();
    ASSERT_EQ(w.Call(1, 71, apdu::Seq({apdu::Digits("201"), apdu::Enumerated(1)})).kind,
              apdu::Answer::kResult);
    w.Send(apdu::Invoke(2, 9, apdu::Seq({apdu::Connection(7, "201")})));
    auto hold = w.Request(CtiCode::FRM_CTI_HOLD_CALL);
    ASSERT_TRUE(hold);
    std::vector<std::uint8_t> failed(12, 0);
    for (int i = 0; i < 4; ++i)
        failed[8 + i] = static_cast<std::uint8_t>(hold->context >> (8 * i));
    w.Event(7, 201, CtiEvento::CTI_EVT_REQUEST_FAILED, failed);
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kError);
    EXPECT_EQ(a.invokeId, 2);
    EXPECT_EQ(a.category, 1u);
    EXPECT_EQ(a.value, 16);
    // No event report: the next APDU is the answer to the next invoke.
    const apdu::Answer next = w.Call(3, 52, apdu::Enumerated(2));
    EXPECT_EQ(next.kind, apdu::Answer::kResult);
    EXPECT_EQ(next.invokeId, 3);
}

TEST(CstaAgenteTest, AReusedInvokeIdIsStartedAndThenDropped) {
    World w;
    w.Associate();
    w.Send(AnswerCall(4));
    auto first = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    w.Send(AnswerCall(4));
    auto second = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(w.agent->OperationCount(), 1u);
    w.Rsp(second->context, 0);
    // The answer to the dropped one completes nothing: the next APDU is the answer to another
    // operation, whose exchange answer came after it.
    w.Send(AnswerCall(5));
    auto other = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
    ASSERT_TRUE(other);
    w.Rsp(other->context, 0);
    EXPECT_EQ(w.NextAnswer().invokeId, 5);
    w.Rsp(first->context, 0);
    EXPECT_EQ(w.NextAnswer().invokeId, 4);
}

TEST(CstaAgenteTest, OperationsTimeOutWithServiceBusy) {
    World w;
    w.Associate();
    w.Send(AnswerCall(300));
    ASSERT_TRUE(w.Request(CtiCode::FRM_CTI_ANSWER_CALL));
    w.Elapse(7000);
    // Not yet: the agent has taken whatever the timer service sent it, and answered nothing.
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(w.apdus.Size(), 0u);
    w.Elapse(8100);
    EXPECT_EQ(apdu::Hex(*w.Next()), "A3 0A 02 02 01 2C 02 01 01 83 01 01");
    EXPECT_TRUE(w.WaitIdle());
}

TEST(CstaAgenteTest, InvokeIdsAre32Bits) {
    World w;
    w.Associate();
    for (std::int32_t id : {70000, -2, 2147483647}) {
        w.Send(AnswerCall(id));
        auto r = w.Request(CtiCode::FRM_CTI_ANSWER_CALL);
        ASSERT_TRUE(r);
        w.Rsp(r->context, 0);
        EXPECT_EQ(w.NextAnswer().invokeId, id);
    }
}

TEST(CstaAgenteTest, AClientHoldsAtMostItsLimitOfPendingOperations) {
    World w;
    w.Associate();
    for (std::size_t i = 0; i < CstaAgente::kMaxOperations; ++i)
        w.Send(AnswerCall(static_cast<std::int32_t>(i + 1)));
    EXPECT_EQ(w.agent->OperationCount(), CstaAgente::kMaxOperations);
    w.Send(AnswerCall(1000));
    const apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 1000);
    EXPECT_EQ(a.category, 3u);
    EXPECT_EQ(a.value, 1);
}

// A lock wait that times out gives up: the router thread that serves every client goes on
// with its next message, and an invoke is answered busy, instead of both waiting for as long as
// the holder keeps the lock.
TEST(CstaAgenteTest, AnOperationsLockHeldTooLongIsGivenUpNotWaitedForEver) {
    DebugCapture capture;
    World w;
    w.Associate();
    w.agent->SetLockWaitMs(20);
    std::promise<void> taken, release;
    std::thread holder([&] {
        w.agent->OperationsLock().Pend();
        taken.set_value();
        release.get_future().wait();
        w.agent->OperationsLock().Post(1);
    });
    taken.get_future().wait();

    // Two events: the router gives the first up and goes on to the second.
    const int before = w.fan->events.load();
    w.Event(9, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED, {0, 0, 0});
    w.Event(9, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED, {0, 0, 0});
    EXPECT_EQ(w.fan->events.load(), before + 2);
    EXPECT_TRUE(capture.WaitFor("LockOperationsList.Pend timeout", 10s));
    // An invoke meanwhile is answered busy and nothing stays pending.
    w.Send(AnswerCall(5));
    apdu::Answer a = w.NextAnswer();
    EXPECT_EQ(a.invokeId, 5);
    EXPECT_EQ(a.kind, apdu::Answer::kError);
    EXPECT_EQ(a.category, 3u);
    EXPECT_EQ(a.value, 1);

    release.set_value();
    holder.join();
    w.Send(AnswerCall(6));
    EXPECT_EQ(w.agent->OperationCount(), 1u);
}

TEST(CstaAgenteTest, ServerInvokeIdsCountFromOneAndWrapToZero) {
    World w;
    EXPECT_EQ(w.agent->NextInvokeId(), 1);
    for (std::uint32_t i = 2; i <= 65535; ++i)
        ASSERT_EQ(w.agent->NextInvokeId(), i);
    EXPECT_EQ(w.agent->NextInvokeId(), 0);
    EXPECT_EQ(w.agent->NextInvokeId(), 1);
}

TEST(CstaAgenteTest, MapsExchangeDeviceKindsAndConnectionStates) {
    const std::pair<std::uint32_t, std::uint32_t> kinds[] = {
        {2, 0},  {3, 7},   {4, 1},   {7, 1},   {5, 2},   {6, 6},   {27, 5},
        {30, 8}, {32, 10}, {103, 4}, {106, 3}, {0, 254}, {1, 254}, {999, 254}};
    for (const auto& k : kinds)
        EXPECT_EQ(CstaAgente::MapDeviceType(k.first), k.second) << k.first;
    const std::pair<std::uint32_t, std::uint32_t> states[] = {{7, 1},  {8, 6}, {11, 6}, {12, 4},
                                                              {13, 4}, {0, 0}, {3, 3},  {257, 257}};
    for (const auto& s : states)
        EXPECT_EQ(CstaAgente::MapCause(s.first), s.second) << s.first;
}

}  // namespace

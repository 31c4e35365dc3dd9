// Monitors: start, stop, the filter change refusal, and the event reports they send, with the
// builders' rules for each event type.

#include <gtest/gtest.h>

#include "Aplicativos/Cti/CtiPayload.h"
#include "Aplicativos/Interfaces/Csta/CstaTestWorld.h"
#include "Aplicativos/Interfaces/Csta/Serv/CstaEventReport.h"

namespace {

using namespace csta_test;
using apdu::Bytes;

// Drives the CSTA agent through a test World that sends encoded invokes and exchange events and
// reads back the bytes the agent answers or sends. MonitorTest starts monitors, refuses bad
// starts, stops them and refuses filter changes. It checks the event reports by byte offsets in
// the encoded answer, and counts monitors and cross-reference ids on the agent after each step.
// BuilderTest calls CstaEventReport::Build directly on hand-written CtiPayloads and checks the
// fields of the built argument, or that nothing was built. DeviceMonitor builds the start argument
// that Start and several tests send: the device digits, then enumerated 1.
Bytes DeviceMonitor(const std::string& device) {
    return apdu::Seq({apdu::Digits(device), apdu::Enumerated(1)});
}

class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only devices 201 and 202 are known, so tests use 299 or 209 as devices the exchange does
        // not have.
        w.LoadDevices({{201, "201"}, {202, "202"}});
        w.Associate();
    }
    // Starts a device monitor; answers its cross-reference id.
    std::uint16_t Start(const std::string& device, std::int32_t invokeId = 1) {
        // Call sends the invoke and waits for its answer, so Start can be used while no event
        // reports are pending.
        const apdu::Answer a = w.Call(invokeId, 71, DeviceMonitor(device));
        EXPECT_EQ(a.kind, apdu::Answer::kResult);
        // SEQUENCE { [APPLICATION 21] 2 octets, the empty filter }
        EXPECT_GE(a.rest.size(), 6u);
        // Returning 0 avoids reading past a short answer; the EXPECT above has already failed the
        // test.
        if (a.rest.size() < 6) return 0;
        EXPECT_EQ(a.rest[0], 0x30);
        EXPECT_EQ(a.rest[2], 0x55);
        EXPECT_EQ(a.rest[3], 0x02);
        // The id is big-endian in the two octets after 55 02. For example, "30 1E 55 02 00 01"
        // gives 1.
        return static_cast<std::uint16_t>((a.rest[4] << 8) | a.rest[5]);
    }
    World w;
};

TEST_F(MonitorTest, StartTellsTheExchangeAndAnswersWithAnEmptyFilter) {
    // Requests a non-empty filter; the answer below is compared byte for byte, whatever filter was
    // asked for. Its octets 55 02 00 01 give cross-reference id 1.
    const Bytes filter = apdu::Tlv(0x30, apdu::Tlv(0x80, Bytes{0x02, 0xFF, 0xFC}));
    w.Send(apdu::Invoke(1, 71, apdu::Seq({apdu::Digits("202"), filter, apdu::Enumerated(1)})));
    const apdu::Answer a = w.NextAnswer();
    ASSERT_EQ(a.kind, apdu::Answer::kResult);
    EXPECT_EQ(apdu::Hex(a.rest),
              "30 1E 55 02 00 01 30 18 80 03 02 00 00 81 02 00 00 82 02 02 00 83 02 06 00 85 02 "
              "01 00 84 01 00");
    // Besides answering, the start must reach the exchange as a monitor-start request with context
    // 0xFFFF and the device number as its only word.
    auto start = w.Request(CtiCode::FRM_CTI_MONITOR_START);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->context, 0xFFFFu);
    EXPECT_EQ(start->words, std::vector<std::uint16_t>{202});
    auto monitor = w.Request(IoCtrl::IOCTRL_MONITOR_DEVICE, MSG_IOCTRL);
    ASSERT_TRUE(monitor);
    ASSERT_EQ(monitor->words.size(), 16u);
    EXPECT_EQ(monitor->words[0], 202);
    const auto b = monitor->Bytes();
    // The device name starts two bytes into the 16-word control block. It must end in a NUL inside
    // the block, because std::string reads up to the first NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2])), "202");
    EXPECT_EQ(w.agent->MonitorCount(), 1u);
    // No operation stays pending once the start has been answered.
    EXPECT_EQ(w.agent->OperationCount(), 0u);
}

TEST_F(MonitorTest, RefusedStartsKeepNoMonitorAndNoId) {
    struct Case {
        Bytes argument;
        const char* answer;
    };
    // The first four arguments get an A3 answer and the last two, a bare number device or no
    // SEQUENCE, get an A4 answer. Each echoes invoke id 5 as 02 01 05.
    const Case cases[] = {
        {DeviceMonitor("299"), "A3 09 02 01 05 02 01 01 81 01 0C"},
        {apdu::Seq({apdu::Digits("201")}), "A3 09 02 01 05 02 01 01 81 01 0B"},
        {apdu::Seq({apdu::Digits("201"), apdu::Enumerated(0)}), "A3 09 02 01 05 02 01 01 81 01 0B"},
        {apdu::Seq({apdu::Connection(5, "201"), apdu::Enumerated(0)}),
         "A3 09 02 01 05 02 01 01 81 01 0B"},
        {apdu::Seq({apdu::Number(201), apdu::Enumerated(1)}), "A4 06 02 01 05 80 01 02"},
        {apdu::Digits("201"), "A4 06 02 01 05 80 01 02"},
    };
    for (const Case& c : cases) {
        w.Send(apdu::Invoke(5, 71, c.argument));
        EXPECT_EQ(apdu::Hex(*w.Next()), c.answer) << apdu::Hex(c.argument);
        // A refused start must release anything it took, so both counts stay at zero after every
        // case, not just the first.
        EXPECT_EQ(w.agent->MonitorCount(), 0u);
        EXPECT_EQ(w.agent->CrossRefIdsInUse(), 0u);
    }
}

TEST_F(MonitorTest, TwoMonitorsOfOneDeviceReportEachEventAndPrivateThreeOnce) {
    const std::uint16_t first = Start("201", 1);
    const std::uint16_t second = Start("201", 2);
    // Two starts on one device get distinct ids, so each report can be told apart by its
    // cross-reference id.
    EXPECT_NE(first, second);
    w.Event(7, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    apdu::Answer a = w.NextAnswer();
    apdu::Answer b = w.NextAnswer();
    EXPECT_EQ(a.kind, apdu::Answer::kInvoke);
    EXPECT_EQ(a.opcode, 21);
    EXPECT_EQ(b.opcode, 21);
    // Each report is a separate invoke with its own id, even when one event produced both.
    EXPECT_NE(a.invokeId, b.invokeId);
    // Newest monitor first: its cross-reference id opens the argument.
    EXPECT_EQ(a.rest[5], second & 0xFF);
    EXPECT_EQ(b.rest[5], first & 0xFF);

    CtiPayload value;
    value.U16(77);
    // Private 3 carries device 999, which is not monitored, yet it reaches the newest monitor
    // once. The 200 ms wait shows the older one gets no copy.
    w.Event(0, 999, CtiEvento::CTI_EVT_PRIVATE_3, value.bytes);
    a = w.NextAnswer();
    EXPECT_EQ(a.rest[5], second & 0xFF);
    EXPECT_FALSE(w.Next(200ms).has_value());

    // Another device's events, type 0, 95 and unknown types: nothing.
    w.Event(7, 202, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    // Per the test name, the monitored device's own events below still send nothing.
    w.Event(7, 201, CtiEvento::CTI_EVT_CALL_CLEARED);
    w.Event(7, 201, CtiEvento::CTI_EVT_REQUEST_FAILED, std::vector<std::uint8_t>(12, 0));
    w.Event(7, 201, 60);
    EXPECT_FALSE(w.Next(200ms).has_value());
}

TEST_F(MonitorTest, StopDeletesOnlyTheNamedMonitorAndAlwaysAnswersNull) {
    const std::uint16_t id = Start("201");
    // Stopping an unknown id 999, sent without the SEQUENCE wrapper, still gets a result whose
    // value is NULL (05 00) and leaves the real monitor in place.
    EXPECT_EQ(apdu::Hex(*(w.Send(apdu::Invoke(3, 73, apdu::CrossRef(999))), w.Next())),
              "A2 0A 02 01 03 30 05 02 01 49 05 00");
    EXPECT_EQ(w.agent->MonitorCount(), 1u);
    // The same stop, wrapped in a SEQUENCE, removes the monitor and frees its id.
    w.Send(apdu::Invoke(4, 73, apdu::Seq({apdu::CrossRef(id)})));
    EXPECT_EQ(w.NextAnswer().kind, apdu::Answer::kResult);
    EXPECT_EQ(w.agent->MonitorCount(), 0u);
    EXPECT_EQ(w.agent->CrossRefIdsInUse(), 0u);
    w.Event(7, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED);
    EXPECT_FALSE(w.Next(200ms).has_value());
}

TEST_F(MonitorTest, FiltersCannotBeChanged) {
    const std::uint16_t id = Start("201");
    const Bytes filter = apdu::Tlv(0x30, apdu::Tlv(0x80, Bytes{0x02, 0x00, 0x00}));
    // Both change-filter invokes are rejected. With a filter the answer ends 81 01 01, and without
    // one it ends 80 01 02, so the two differ only in the last problem octets.
    w.Send(apdu::Invoke(6, 72, apdu::Seq({apdu::CrossRef(id), filter})));
    EXPECT_EQ(apdu::Hex(*w.Next()), "A4 06 02 01 06 81 01 01");
    w.Send(apdu::Invoke(7, 72, apdu::Seq({apdu::CrossRef(id)})));
    EXPECT_EQ(apdu::Hex(*w.Next()), "A4 06 02 01 07 80 01 02");
}

TEST_F(MonitorTest, AClientsMonitorsAreBounded) {
    // Fills the client up to kMaxMonitors, all on one device, with a distinct invoke id for each
    // start.
    for (std::size_t i = 0; i < CstaAgente::kMaxMonitors; ++i)
        Start("201", static_cast<std::int32_t>(i + 1));
    const apdu::Answer a = w.Call(999, 71, DeviceMonitor("201"));
    EXPECT_EQ(a.category, 3u);
    EXPECT_EQ(a.value, 1);
    // The refused start, with category 3 and value 1, took no id, so the ids in use stay at the
    // limit.
    EXPECT_EQ(w.agent->CrossRefIdsInUse(), CstaAgente::kMaxMonitors);
}

// The builders, checked on the event they build.
class BuilderTest : public ::testing::Test {
protected:
    // The report builder is bound to the World's agent and to the monitored name "201" and number
    // 201. A payload device equal to 201 counts as the monitor's own in the tests below.
    BuilderTest() : monitor(*w.agent, 1, "201", 201) {}
    EventReportArgument& Build(std::uint32_t callId, std::uint16_t device, std::uint16_t type,
                               const CtiPayload& p) {
        // A fresh argument per call keeps fields from an earlier build out of the next one. A
        // reference returned by an earlier Build dangles after the next call.
        argument = std::make_unique<EventReportArgument>();
        // built keeps Build's return; false means the type or payload makes no report.
        built = monitor.Build(callId, device, type, p.Data(), static_cast<std::uint16_t>(p.Size()),
                              *argument);
        return *argument;
    }
    World w;
    CstaEventReport monitor;
    std::unique_ptr<EventReportArgument> argument;
    bool built = false;
};

TEST_F(BuilderTest, DeliveredCallingNumberRules) {
    CtiPayload p;
    // The payload device is 201, the monitored one, so the connection takes the monitor's own name
    // and the state 2 and cause 16 pass through unchanged.
    p.U32(16).U32(2).U16(0).U16(201).Text("first").Text("other").Text("").Text("").Text("0000");
    p.Text("300").Text("").Text("");
    DeliveredEvent& e =
        Build(9, 201, CtiEvento::CTI_EVT_DELIVERED, p).eventSpecificInfo.Call().Delivered();
    EXPECT_EQ(argument->eventSpecificInfo.Call().callType, CstaCallEvents::kDelivered);
    EXPECT_STREQ(e.connection.device.Text(), "201");  // own name, not "other"
    EXPECT_STREQ(e.device.device.Text(), "201");
    EXPECT_FALSE(e.originatingConnection.IsSet());
    EXPECT_STREQ(e.callingDevice.device.Text(), "first");
    EXPECT_STREQ(e.calledDevice.device.Text(), "300");
    EXPECT_TRUE(e.lastRedirectionDevice.notKnown);
    // Empty texts leave optional fields unset, or mark devices notKnown, rather than holding an
    // empty string.
    EXPECT_FALSE(e.correlatorData.IsSet());
    EXPECT_EQ(e.localConnectionInfo.value, 2u);
    EXPECT_EQ(e.cause.value, 16u);

    CtiPayload q;
    // Payload device 205 is not the monitored one. The connection takes "205", and state 7 arrives
    // as local connection state 1.
    q.U32(16).U32(7).U16(0).U16(205).Text("first").Text("205").Text("orig").Text("alert");
    q.Text("").Text("300").Text("corr").Text("redir");
    DeliveredEvent& f =
        Build(9, 201, CtiEvento::CTI_EVT_DELIVERED, q).eventSpecificInfo.Call().Delivered();
    EXPECT_STREQ(f.connection.device.Text(), "205");
    EXPECT_STREQ(f.device.device.Text(), "alert");
    EXPECT_STREQ(f.originatingConnection.device.Text(), "orig");
    EXPECT_TRUE(f.callingDevice.notKnown);
    EXPECT_STREQ(f.correlatorData.Text(), "corr");
    EXPECT_STREQ(f.lastRedirectionDevice.device.Text(), "redir");
    EXPECT_EQ(f.localConnectionInfo.value, 1u);
}

TEST_F(BuilderTest, FailedAndConnectionClearedCauses) {
    CtiPayload p;
    // Cause 257 is reported as 56 and state 8 as 6. The device is the monitor's own name, not the
    // payload's "other".
    p.U32(257).U32(8).U16(201).Text("other").Text("").Text("");
    FailedEvent& f = Build(9, 201, CtiEvento::CTI_EVT_FAILED, p).eventSpecificInfo.Call().Failed();
    EXPECT_EQ(f.cause.value, 56u);
    EXPECT_EQ(f.localConnectionInfo.value, 6u);
    EXPECT_STREQ(f.device.device.Text(), "201");
    EXPECT_TRUE(f.calledDevice.notKnown);

    CtiPayload c;
    c.U32(257).U32(0).U16(201).Text("other").Text("x");
    ConnectionClearedEvent& e = Build(9, 201, CtiEvento::CTI_EVT_CONNECTION_CLEARED, c)
                                    .eventSpecificInfo.Call()
                                    .ConnectionCleared();
    EXPECT_EQ(e.cause.value, 56u);
    EXPECT_STREQ(e.connection.device.Text(), "201");
    EXPECT_STREQ(e.correlatorData.Text(), "x");

    ConnectionClearedEvent& h =
        Build(9, 201, CtiEvento::CTI_EVT_HELD, c).eventSpecificInfo.Call().ConnectionCleared();
    EXPECT_EQ(argument->eventSpecificInfo.Call().callType, CstaCallEvents::kHeld);
    EXPECT_EQ(h.cause.value, 257u);
    EXPECT_STREQ(h.device.device.Text(), "other");
}

TEST_F(BuilderTest, ConferencedPartiesAndCalls) {
    CtiPayload p;
    // Parties 201/A, 202/B and 203/C follow the call words 0x10 and 0xFFFF. Two connections, B and
    // A, follow after the empty text.
    p.U32(0).U32(0x10).U32(0xFFFF).U16(201).Text("A").U16(202).Text("B").U16(203).Text("C");
    p.Text("").U16(2).U16(202).Text("B").U16(201).Text("A");
    ConferencedEvent& e =
        Build(5, 201, CtiEvento::CTI_EVT_CONFERENCED, p).eventSpecificInfo.Call().Conferenced();
    EXPECT_EQ(e.primaryOldCall.call, 0x10u);
    EXPECT_STREQ(e.primaryOldCall.device.Text(), "201");
    // With the second call word 0xFFFF no secondary old call is set. The payload cause 0 is
    // reported as 22.
    EXPECT_FALSE(e.secondaryOldCall.IsSet());
    EXPECT_EQ(e.cause.value, 22u);
    EXPECT_STREQ(e.controller.device.Text(), "A");
    EXPECT_STREQ(e.added.device.Text(), "B");
    ASSERT_EQ(e.connections.items.NumeroDeItens(), 2);
    EXPECT_STREQ(e.connections.items[0]->endpoint.Text(), "B");
    EXPECT_EQ(e.connections.items[0]->oldConnection.call, 0x10u);
    EXPECT_EQ(e.connections.items[1]->oldConnection.call, 0x10u);

    ConferencedEvent& o =
        Build(5, 209, CtiEvento::CTI_EVT_CONFERENCED, p).eventSpecificInfo.Call().Conferenced();
    // Device 209 is not among the parties. The primary old call falls back to the callId passed to
    // Build (5), and the cause is left unset.
    EXPECT_EQ(o.primaryOldCall.call, 5u);
    EXPECT_FALSE(o.cause.IsSet());
}

TEST_F(BuilderTest, NetworkReachedStateFollowsThePayloadDevice) {
    CtiPayload p;
    p.U16(201).Text("T1").Text("300").Text("");
    // The state is 3 when the payload device equals the monitored one (201), and 1 otherwise, as
    // with 202 below.
    EXPECT_EQ(Build(5, 201, CtiEvento::CTI_EVT_NETWORK_REACHED, p)
                  .eventSpecificInfo.Call()
                  .Failed()
                  .localConnectionInfo.value,
              3u);
    CtiPayload q;
    q.U16(202).Text("T1").Text("300").Text("");
    EXPECT_EQ(Build(5, 201, CtiEvento::CTI_EVT_NETWORK_REACHED, q)
                  .eventSpecificInfo.Call()
                  .Failed()
                  .localConnectionInfo.value,
              1u);
}

TEST_F(BuilderTest, ServiceInitiatedCauseFollowsTheMakeCallMark) {
    CtiPayload p;
    // An empty payload still builds. Without a mark the cause is 22.
    EXPECT_EQ(Build(5, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED, p)
                  .eventSpecificInfo.Call()
                  .ServiceInitiated()
                  .cause.value,
              22u);
    // The mark is agent state, so it stays set for every later build in this test.
    w.agent->SetEventCauseMark(CstaAgente::kCauseMarkMakeCall);
    ServiceInitiatedEvent& e = Build(5, 201, CtiEvento::CTI_EVT_SERVICE_INITIATED, p)
                                   .eventSpecificInfo.Call()
                                   .ServiceInitiated();
    EXPECT_EQ(e.cause.value, 44u);
    EXPECT_EQ(e.localConnectionInfo.value, 1u);
    EXPECT_STREQ(e.initiatedConnection.device.Text(), "201");
}

TEST_F(BuilderTest, TransferredPrimaryAndSecondaryCalls) {
    CtiPayload p;
    // Call words 0xA, 0xB and 0xC are followed by devices 201, 202 and 0.
    p.U32(0).U32(3).U32(0xA).U32(0xB).U32(0xC).U16(201).U16(202).U16(0);
    p.Text("s1").Text("s2").Text("s3").Text("");
    ConferencedEvent& x =
        Build(5, 201, CtiEvento::CTI_EVT_TRANSFERRED, p).eventSpecificInfo.Call().Conferenced();
    EXPECT_EQ(x.primaryOldCall.call, 0xAu);
    EXPECT_EQ(x.secondaryOldCall.call, 0xBu);
    EXPECT_STREQ(x.controller.device.Text(), "s1");
    EXPECT_STREQ(x.added.device.Text(), "s2");
    ASSERT_EQ(x.connections.items.NumeroDeItens(), 2);
    EXPECT_STREQ(x.connections.items[0]->endpoint.Text(), "s3");
    ConferencedEvent& y =
        Build(5, 202, CtiEvento::CTI_EVT_TRANSFERRED, p).eventSpecificInfo.Call().Conferenced();
    // Seen from 202, the second call becomes the primary and no secondary is set.
    EXPECT_EQ(y.primaryOldCall.call, 0xBu);
    EXPECT_FALSE(y.secondaryOldCall.IsSet());
}

TEST_F(BuilderTest, PrivateAndMaintenanceEvents) {
    CtiPayload p2;
    p2.Text("other").Text("202");
    // Private 2 is built only when its second text names the monitored device. "202" yields
    // nothing, while "201" builds one whose deviceB is the first text.
    Build(5, 201, CtiEvento::CTI_EVT_PRIVATE_2, p2);
    EXPECT_FALSE(built);
    CtiPayload own;
    own.Text("other").Text("201");
    CstaPrivateEvents& e =
        Build(5, 201, CtiEvento::CTI_EVT_PRIVATE_2, own).eventSpecificInfo.Private();
    EXPECT_TRUE(built);
    EXPECT_EQ(e.type, 2u);
    EXPECT_STREQ(e.deviceB.Text(), "other");

    CtiPayload m;
    m.U32(0).U16(0).Text("201");
    CstaMaintenanceEvents& out =
        Build(5, 201, CtiEvento::CTI_EVT_OUT_OF_SERVICE, m).eventSpecificInfo.Maintenance();
    EXPECT_EQ(out.type, CstaMaintenanceEvents::kOutOfService);
    // Out of service is reported with cause 19 from a zero payload cause.
    EXPECT_EQ(out.cause.value, 19u);
    EXPECT_EQ(
        Build(5, 201, CtiEvento::CTI_EVT_BACK_IN_SERVICE, m).eventSpecificInfo.Maintenance().type,
        CstaMaintenanceEvents::kBackInService);
    // Call cleared builds nothing here either, matching the silence in the monitor test.
    Build(5, 201, CtiEvento::CTI_EVT_CALL_CLEARED, m);
    EXPECT_FALSE(built);
}

TEST_F(BuilderTest, EveryTypeEncodesFromEveryCutOfItsPayload) {
    // A payload cut anywhere still builds an event that encodes (the readers stop at the end).
    CtiPayload p;
    p.U32(1).U32(2).U32(3).U32(4).U32(5).U16(201).U16(202).U16(203);
    for (int i = 0; i < 12; ++i)
        p.Text("t" + std::to_string(i));
    const std::uint16_t types[] = {1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                   11, 12, 13, 14, 15, 50, 92, 93, 94};
    for (std::uint16_t type : types) {
        // Cuts are tried every 3 bytes from the empty payload up to the whole one, so each reader
        // meets its end at many offsets.
        for (std::uint32_t n = 0; n <= p.Size(); n += 3) {
            CtiPayload cut;
            cut.bytes.assign(p.bytes.begin(), p.bytes.begin() + n);
            EventReportArgument& a = Build(5, 201, type, cut);
            // A cut may legitimately produce no report; only reports that are built must encode.
            if (!built) continue;
            // The argument is given a cross-reference id before Encode, as the monitor's reports
            // above carry one.
            a.crossRefIdentifier.Set(1);
            BER_Buffer out;
            EXPECT_NO_THROW(Encode(out, a)) << type << " " << n;
        }
    }
}

}  // namespace

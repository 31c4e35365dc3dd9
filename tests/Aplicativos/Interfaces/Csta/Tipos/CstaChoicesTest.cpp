// The CHOICE and list types that services read from arguments or write into results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaRejectProblem.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CallState.h"
#include "Aplicativos/Interfaces/Csta/Tipos/ConnectionPair.h"
#include "Aplicativos/Interfaces/Csta/Tipos/CstaVectors.h"
#include "Aplicativos/Interfaces/Csta/Tipos/DivertInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/FeatureInfo.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MessageIDList.h"
#include "Aplicativos/Interfaces/Csta/Tipos/MonitorObject.h"
#include "Aplicativos/Interfaces/Csta/Tipos/QueryDeviceInformation.h"
#include "Aplicativos/Interfaces/Csta/Tipos/SetDeviceFeature.h"
#include "Aplicativos/Interfaces/Csta/Tipos/VoicePosition.h"

namespace {

// Keeps the decoded octets alive for as long as the buffer that points into them. The octets field
// is declared before the buffer, so it is built first. Swapping the two fields would hand the
// buffer the data of a vector not yet filled.
struct Input {
    explicit Input(const char* hex)
        : octets(FromHex(hex)), buffer(octets.data(), static_cast<std::uint32_t>(octets.size())) {}
    std::vector<std::uint8_t> octets;
    BER_Buffer buffer;
};

// Finds a named golden vector. If the name is not there, it records a test failure and returns an
// empty string, so a renamed vector fails the test instead of stopping the run.
const char* Golden(const std::string& name) {
    for (const CstaVector& v : CstaGoldenVectors()) {
        if (v.name == name) return v.hex;
    }
    ADD_FAILURE() << "no vector " << name;
    return "";
}

// Decodes the hex into a fresh T and reports the outcome as one string. The result is "ok",
// "general N" when a general problem is set, "invoke N" otherwise, or "ber N" for a BER error. Any
// other exception propagates out of the test.
template <typename T>
std::string Outcome(const char* hex) {
    Input in(hex);
    T value;
    try {
        Decode(value, in.buffer);
    } catch (const CstaRejectProblem& p) {
        return p.generalProblem != CstaRejectProblem::kNone
                   ? "general " + std::to_string(p.generalProblem)
                   : "invoke " + std::to_string(p.invokeProblem);
    } catch (const BER_Error& e) {
        return "ber " + std::to_string(e.code);
    }
    return "ok";
}

// The golden vectors pick alternatives 2 and 0, and the second connection stays unset when only
// the first is given. Every refused form fails with general problem 2, except an empty first
// alternative, which fails with invoke problem 3.
TEST(CstaConnectionPair, ReadsEachAlternative) {
    {
        Input in(Golden("connection pair of both"));
        ConnectionPair p;
        Decode(p, in.buffer);
        EXPECT_EQ(p.choice, 2u);
        EXPECT_EQ(p.first.call, 1u);
        EXPECT_EQ(p.second.call, 2u);
        EXPECT_STREQ(p.second.device.Text(), "B");
    }
    {
        Input in(Golden("connection pair of the first"));
        ConnectionPair p;
        Decode(p, in.buffer);
        EXPECT_EQ(p.choice, 0u);
        EXPECT_EQ(p.first.call, 1u);
        EXPECT_FALSE(p.second.IsSet());
    }
    EXPECT_EQ(Outcome<ConnectionPair>("A1 06 82 04 00 00 00 09"), "ok");
    EXPECT_EQ(Outcome<ConnectionPair>("A3 00"), "general 2");
    EXPECT_EQ(Outcome<ConnectionPair>("80 00"), "general 2");
    EXPECT_EQ(Outcome<ConnectionPair>("6B 00"), "general 2");
    EXPECT_EQ(Outcome<ConnectionPair>("A0 00"), "invoke 3");  // empty ConnectionID
}

// The golden vectors cover three kinds of alternative: 3 with an agent login, 2 with forwarding,
// and 8 with the number 300. The table then checks the edges of each kind.
TEST(CstaSetDeviceFeature, ReadsEachKindOfAlternative) {
    {
        Input in(Golden("set feature agent login"));
        SetDeviceFeature f;
        Decode(f, in.buffer);
        EXPECT_EQ(f.choice, 3u);
        EXPECT_EQ(f.agent.choice, 0u);
        EXPECT_STREQ(f.agent.request.agentID.Text(), "12");
        EXPECT_STREQ(f.agent.request.agentPassword.Text(), "pw");
        EXPECT_STREQ(f.agent.request.agentDevice.Text(), "5");
    }
    {
        Input in(Golden("set feature forwarding"));
        SetDeviceFeature f;
        Decode(f, in.buffer);
        EXPECT_EQ(f.choice, 2u);
        EXPECT_EQ(f.forward.forwardingType.kind, 2);
        EXPECT_FALSE(f.forward.forwardingType.off);
        EXPECT_STREQ(f.forward.forwardDN.Text(), "1");
    }
    {
        Input in(Golden("set feature number"));
        SetDeviceFeature f;
        Decode(f, in.buffer);
        EXPECT_EQ(f.choice, 8u);
        EXPECT_EQ(f.value, 300);
    }
    // The why text is streamed on failure, so a failing row can be told apart without its hex.
    struct Case {
        const char* hex;
        const char* outcome;
        const char* why;
    };
    const Case cases[] = {
        {"85 01 00", "ok", "BOOLEAN alternative 5"},
        {"89 01 00", "general 2", "alternative 9"},
        {"41 01 00", "general 2", "application class"},
        {"A3 04 A2 02 05 00", "general 2", "agent [2] with contents"},
        {"A3 02 A4 00", "ok", "agent [4] empty"},
        {"A3 02 A6 00", "general 2", "agent [6]"},
        {"A3 06 A0 04 AA 02 31 32", "general 2", "agent id constructed"},
        {"A3 06 A0 04 85 02 31 32", "general 2", "agent device [5]"},
        {"A2 06 02 01 04 16 01 31", "general 2", "forwarding type not ENUMERATED"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outcome<SetDeviceFeature>(c.hex), c.outcome) << c.why;
}

// Pickup gives the requesting device as the number 5, while the group form gives it as the text
// "2003".
TEST(CstaDivertInfo, ReadsEachAlternative) {
    {
        Input in(Golden("divert by deflection"));
        DivertInfo d;
        Decode(d, in.buffer);
        EXPECT_EQ(d.choice, DivertInfo::kDeflect);
        EXPECT_EQ(d.connection.call, 1u);
        EXPECT_STREQ(d.newDestination.device.Text(), "2002");
    }
    {
        Input in("A1 0E 6B 09 82 04 00 00 00 01 80 01 41 81 01 05");
        DivertInfo d;
        Decode(d, in.buffer);
        EXPECT_EQ(d.choice, DivertInfo::kPickup);
        EXPECT_EQ(d.requestingDevice.deviceNumber, 5);
    }
    {
        Input in(Golden("divert by group pickup"));
        DivertInfo d;
        Decode(d, in.buffer);
        EXPECT_EQ(d.choice, DivertInfo::kGroup);
        EXPECT_STREQ(d.requestingDevice.Text(), "2003");
    }
    EXPECT_EQ(Outcome<DivertInfo>("A3 00"), "general 2");
    EXPECT_EQ(Outcome<DivertInfo>("82 01 00"), "general 2");
    // This input fails at the BER level (code 2), not with a reject problem.
    EXPECT_EQ(Outcome<DivertInfo>("A0 0B 6B 09 82 04 00 00 00 01 80 01 41"), "ber 2");
}

// Choice 3 is read and kept as is.
TEST(CstaFeatureInfo, TakesAnyNumberAsTheChoice) {
    Input in(Golden("feature info"));
    FeatureInfo f;
    Decode(f, in.buffer);
    EXPECT_EQ(f.choice, 3u);
    EXPECT_EQ(f.connection.call, 1u);
}

// A device is accepted only as dialling digits. The device-number form and an empty [0] are
// refused with general problem 2.
TEST(CstaMonitorObject, TakesACallOrDiallingDigitsOnly) {
    {
        Input in(Golden("monitor object device"));
        MonitorObject m;
        Decode(m, in.buffer);
        EXPECT_EQ(m.kind, MonitorObject::Kind::kDevice);
        EXPECT_STREQ(m.device.Text(), "2001");
    }
    {
        Input in(Golden("monitor object call"));
        MonitorObject m;
        Decode(m, in.buffer);
        EXPECT_EQ(m.kind, MonitorObject::Kind::kCall);
    }
    EXPECT_EQ(Outcome<MonitorObject>("81 02 01 2D"), "general 2");  // device number form
    EXPECT_EQ(Outcome<MonitorObject>("A0 00"), "general 2");
}

// Items keep their encoded order: "1" first, then "2". The short list on the last line is refused
// with general problem 2.
TEST(CstaMessageIDList, ReadsEveryItemInOrder) {
    Input in(Golden("message id list"));
    MessageIDList l;
    Decode(l, in.buffer);
    ASSERT_EQ(l.items.NumeroDeItens(), 2);
    EXPECT_STREQ(l.items.Item(0)->Text(), "1");
    EXPECT_STREQ(l.items.Item(1)->Text(), "2");
    EXPECT_EQ(Outcome<MessageIDList>("30 03 16 01 31"), "general 2");
}

// The relative position keeps a negative offset (-5). The fixed position reads as mode 1 with
// offset 0.
TEST(CstaVoicePosition, FixedAndRelative) {
    {
        Input in(Golden("voice position relative"));
        VoicePosition p;
        Decode(p, in.buffer);
        EXPECT_EQ(p.mode, VoicePosition::kRelative);
        EXPECT_EQ(p.offset, -5);
    }
    {
        Input in(Golden("voice position fixed"));
        VoicePosition p;
        Decode(p, in.buffer);
        EXPECT_EQ(p.mode, 1u);
        EXPECT_EQ(p.offset, 0);
    }
    EXPECT_EQ(Outcome<VoicePosition>("82 01 01"), "general 2");
    EXPECT_EQ(Outcome<VoicePosition>("A0 03 02 01 01"), "general 2");
}

// Encoding each of choices 3, 11 and 255 has to throw CstaInternalError with this text.
// ADD_FAILURE runs only if Encode returns.
TEST(CstaQueryDeviceInformation, AlternativesWithoutAnEncodingAreRefused) {
    for (const std::uint32_t choice : {3u, 11u, 255u}) {
        QueryDeviceInformation q;
        q.choice = choice;
        BER_Buffer b;
        try {
            Encode(b, q);
            ADD_FAILURE() << choice;
        } catch (const CstaInternalError& e) {
            EXPECT_STREQ(e.Text(), "Erro ao criar QueryDeviceInformation");
        }
    }
}

TEST(CstaCallState, SimpleCallStateOfEveryPair) {
    const std::uint32_t expected[7][7] = {
        // local:  0    1    2    3    4    5    6       remote:
        {0, 1, 255, 3, 255, 255, 255},        // 0 null
        {255, 255, 255, 255, 255, 255, 255},  // 1 initiated
        {255, 255, 255, 35, 36, 255, 255},    // 2 alerting
        {255, 255, 50, 51, 52, 255, 255},     // 3 connected
        {255, 255, 66, 67, 255, 255, 255},    // 4 hold
        {255, 255, 255, 83, 84, 255, 255},    // 5 queued
        {255, 255, 255, 99, 100, 255, 255},   // 6 fail
    };
    for (std::uint32_t remote = 0; remote < 7; ++remote) {
        for (std::uint32_t local = 0; local < 7; ++local)
            EXPECT_EQ(SimpleCallStateOf(local, remote), expected[remote][local])
                << local << " " << remote;
    }
    EXPECT_EQ(SimpleCallStateOf(7, 0), 255u);
    EXPECT_EQ(SimpleCallStateOf(0, 1000), 255u);
}

}  // namespace

// The event CHOICE types: the texts of the errors when nothing is chosen, and the empty wrapper
// of a discriminant beyond the tables.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Aplicativos/Interfaces/Csta/Ber/BerVectors.h"
#include "Aplicativos/Interfaces/Csta/Ber/CstaInternalError.h"
#include "Aplicativos/Interfaces/Csta/Tipos/EventReportArgument.h"

namespace {

// Renders the buffer's bytes as hex text, in the same form as the expected strings.
std::string Hex(const BER_Buffer& b) {
    return ToHex(b.Data(), b.Size());
}

// Fills a fresh EventSpecificInfo and encodes it. It returns either the text of the
// CstaInternalError thrown or "encoded " plus the hex, so one string comparison checks both
// outcomes.
std::string ErrorText(const std::function<void(EventSpecificInfo&)>& fill) {
    EventSpecificInfo info;
    fill(info);
    BER_Buffer b;
    try {
        Encode(b, info);
    } catch (const CstaInternalError& e) {
        return e.Text();
    }
    return "encoded " + Hex(b);
}

// With no kind set, the event-type text is thrown. Each of the five other kinds without a call
// type throws the same CallType text, compared exactly as written.
TEST(CstaEvents, NothingChosenAtAnyLevelThrowsItsText) {
    const std::string callType = "Erro: Não foi definifo o CallType";
    EXPECT_EQ(ErrorText([](EventSpecificInfo&) {}),
              "Erro: Não foi definido o Event Type do CstaEventSpecificInfo");
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kCall; }), callType);
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kFeature; }),
              callType);
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kAgentState; }),
              callType);
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kMaintenance; }),
              callType);
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kVoiceUnit; }),
              callType);
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) {
                  i.kind = EventSpecificInfo::kPrivate;
                  // Private() is called so that the private record exists with no type chosen
                  // before encoding.
                  i.Private();
              }),
              "Erro: Não foi definido o PrivateEventType");
}

// The escaped bytes pin the expected text independent of how the source file itself is encoded.
TEST(CstaEvents, TheErrorTextsAreTheLogTextsByteForByte) {
    // UTF-8 of the texts, as they go to the log.
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = EventSpecificInfo::kCall; }),
              "Erro: N\xC3\xA3o foi definifo o CallType");
}

// A kind of 9, call type 20, private type 4 and voice-unit type 7 are each written as an empty
// wrapper rather than thrown.
TEST(CstaEvents, DiscriminantBeyondTheTableWritesAnEmptyWrapper) {
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) { i.kind = 9; }), "encoded A9 00");
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) {
                  i.kind = EventSpecificInfo::kCall;
                  i.Call().callType = 20;
              }),
              "encoded A0 02 B4 00");
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) {
                  i.kind = EventSpecificInfo::kPrivate;
                  i.Private().type = 4;
              }),
              "encoded A4 02 A4 00");
    EXPECT_EQ(ErrorText([](EventSpecificInfo& i) {
                  i.kind = EventSpecificInfo::kVoiceUnit;
                  i.VoiceUnit().type = 7;
              }),
              "encoded A5 02 A7 00");
}

TEST(CstaEvents, AlternativesSharingAShapeDifferOnlyInTheirTag) {
    // Builds the same connection-cleared content (call 1, device "1") each time, changing only the
    // call type.
    auto encode = [](std::uint32_t callType) {
        EventSpecificInfo info;
        info.kind = EventSpecificInfo::kCall;
        info.Call().callType = callType;
        ConnectionClearedEvent& e = info.Call().ConnectionCleared();
        e.connection.call = 1;
        e.device.SetDialingNumber("1");
        BER_Buffer b;
        Encode(b, info);
        return Hex(b);
    };
    const std::string cleared = encode(CstaCallEvents::kConnectionCleared);
    const std::string held = encode(CstaCallEvents::kHeld);
    const std::string retrieved = encode(CstaCallEvents::kRetrieved);
    // Nine characters cover three bytes of "XX ". Only the third byte differs between the three
    // encodings, and everything after it is equal.
    EXPECT_EQ(cleared.substr(0, 9), "A0 11 A2 ");
    EXPECT_EQ(held.substr(0, 9), "A0 11 A7 ");
    EXPECT_EQ(retrieved.substr(0, 9), "A0 11 AB ");
    EXPECT_EQ(cleared.substr(9), held.substr(9));
    EXPECT_EQ(cleared.substr(9), retrieved.substr(9));
}

// Only the cross reference (1) and the call type are set.
TEST(CstaEvents, AnEventReportOnlyMakesTheRecordsItUses) {
    EventReportArgument a;
    a.crossRefIdentifier.Set(1);
    a.eventSpecificInfo.kind = EventSpecificInfo::kCall;
    a.eventSpecificInfo.Call().callType = CstaCallEvents::kOriginated;
    // The originated record was never touched: it is written fresh, every device not known.
    BER_Buffer b;
    Encode(b, a);
    EXPECT_EQ(Hex(b),
              "30 1A 55 02 00 01 A0 14 A9 12 30 10 6B 06 82 04 00 00 FF FF 61 02 87 00 "
              "62 02 87 00");
}

}  // namespace

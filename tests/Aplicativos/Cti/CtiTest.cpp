/*
 * Checks the CTI pieces against payloads built with CtiPayload in the exchange's own form: the
 * device list loaded from 16-bit words, request numbering alone and over a shared counter, request
 * bytes written at fixed offsets, bounded reads of bytes and words, the sequential reader of
 * exchange messages, and the layout of each event record. Each reader gets whole payloads and cut
 * ones, and the tests pin down what it yields at the cut: zeros, empty texts, a Short or
 * incomplete mark, or a shorter list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Aplicativos/Cti/CtiBytes.h"
#include "Aplicativos/Cti/CtiEventRecords.h"
#include "Aplicativos/Cti/CtiPabxDevicesList.h"
#include "Aplicativos/Cti/CtiRequest.h"
#include "Aplicativos/Cti/MessagesClientToPabx.h"
#include "Aplicativos/Cti/MessagesPabxToClient.h"
#include "CtiPayload.h"

namespace {

// One 16-word entry of the device-list answer.
void AddDeviceEntry(CtiPayload& p, std::uint16_t number, const std::string& name,
                    std::uint16_t kind = 0) {
    // Number, kind and a zero word take 6 bytes and the 26-byte name field the rest, so each entry
    // is 32 bytes, the 16 words the list takes per entry.
    p.U16(number).U16(kind).U16(0).Field(name, 26);
}

TEST(CtiPabxDevicesListTest, FirstEntryOfANameWinsAndTheListIsSortedByName) {
    CtiPayload p;
    AddDeviceEntry(p, 201, "B");
    AddDeviceEntry(p, 202, "A");
    AddDeviceEntry(p, 203, "B");
    const auto words = p.Words();
    // Three 16-word entries: 3 × 16 = 48 words.
    ASSERT_EQ(words.size(), 48u);
    CtiPabxDevicesList list;
    list.Load(words.data(), static_cast<std::uint32_t>(words.size()));
    const auto devices = list.Devices();
    // Two devices from three entries: the later "B" (203) is dropped in favour of the first (201),
    // and "A" sorts first although it came second.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_STREQ(devices[0].name, "A");
    EXPECT_EQ(devices[0].number, 202);
    EXPECT_STREQ(devices[1].name, "B");
    EXPECT_EQ(devices[1].number, 201);
    EXPECT_EQ(list.Find("B")->number, 201);
    // Find answers nothing for an unknown name and for a null pointer.
    EXPECT_FALSE(list.Find("C").has_value());
    EXPECT_FALSE(list.Find(nullptr).has_value());
}

TEST(CtiPabxDevicesListTest, LongNameIsKeptAndFoundUnderItsFirst24Characters) {
    const std::string name30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    CtiPayload p;
    AddDeviceEntry(p, 7, name30);  // 26 bytes of the field, no NUL
    const auto words = p.Words();
    CtiPabxDevicesList list;
    list.Load(words.data(), static_cast<std::uint32_t>(words.size()));
    ASSERT_EQ(list.Count(), 1);
    // Only the first 24 of the field's 26 bytes are kept as the name.
    EXPECT_EQ(std::string(list.Devices()[0].name), name30.substr(0, 24));
    // A lookup matches on the first 24 characters, so the full 30-character name finds device 7
    // too.
    EXPECT_EQ(list.Find(name30.c_str())->number, 7);
    EXPECT_EQ(list.Find(name30.substr(0, 24).c_str())->number, 7);
    // A 23-character prefix is not the kept name and finds nothing.
    EXPECT_FALSE(list.Find(name30.substr(0, 23).c_str()).has_value());
}

TEST(CtiPabxDevicesListTest, PartialEntriesAreIgnoredAndAShortAnswerEmptiesTheList) {
    CtiPayload p;
    AddDeviceEntry(p, 1, "one");
    AddDeviceEntry(p, 2, "two");
    auto words = p.Words();
    words.resize(40);  // two entries and 8 words of a third
    CtiPabxDevicesList list;
    // 40 words hold two whole 16-word entries (32 words); the 8 trailing words make no entry.
    list.Load(words.data(), 40);
    EXPECT_EQ(list.Count(), 2);
    // 15 words are less than one entry, and the list loaded before is replaced by an empty one
    // rather than kept.
    list.Load(words.data(), 15);
    EXPECT_EQ(list.Count(), 0);
    list.Load(words.data(), 32);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // A null pointer loads nothing, whatever count comes with it.
    list.Load(nullptr, 32);
    EXPECT_EQ(list.Count(), 0);
}

TEST(CtiPabxDevicesListTest, CompareIsByteWiseAndAMissingRecordComparesEqual) {
    CtiDevice a(1, "100"), b(2, "20");
    // Byte-wise: '1' is below '2', so "100" sorts before "20" though its number is larger.
    EXPECT_LT(CtiPabxDevicesList::Compare(&a, &b), 0);
    EXPECT_GT(CtiPabxDevicesList::Compare(&b, &a), 0);
    // A null record compares as equal, 0.
    EXPECT_EQ(CtiPabxDevicesList::Compare(&a, nullptr), 0);
    CtiDevice empty;
    // A null name becomes the empty text; an unset device keeps the number kEmpty.
    empty.SetName(nullptr);
    EXPECT_STREQ(empty.name, "");
    EXPECT_EQ(empty.number, CtiDevice::kEmpty);
}

TEST(MessagesClientToPabxTest, NumbersRequestsFromOneAndSkips65535) {
    MessagesClientToPabx m;
    EXPECT_EQ(m.Next(), 1u);
    EXPECT_EQ(m.Next(), 2u);
    for (std::uint32_t i = 3; i <= 65534; ++i)
        ASSERT_EQ(m.Next(), i);
    // After 65534 the next number is 0, so 65535 is never handed out, and counting goes on from 1.
    EXPECT_EQ(m.Next(), 0u);
    EXPECT_EQ(m.Next(), 1u);
}

TEST(CtiRequestTest, FieldsAreLittleEndianAndTextsAreCutAndZeroFilled) {
    // 16 words, so 32 bytes, every write must fit inside.
    CtiRequest r(16);
    r.PutU32(0, 0x11223344);
    r.PutText(4, 25, "123456789012345678901234567890");  // 30 characters: 24 kept
    // A null text zero-fills its field, bytes 29 to 31.
    r.PutText(29, 3, nullptr);
    const auto words = r.ToWords();
    ASSERT_EQ(words.size(), 16u);
    // 0x11223344 is stored as 44 33 22 11, which the words read back as 0x3344 then 0x1122.
    EXPECT_EQ(words[0], 0x3344);
    EXPECT_EQ(words[1], 0x1122);
    const auto& b = r.Bytes();
    // The 30-character text is cut to 24 characters in its 25-byte field, byte 28 staying 0 as the
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "123456789012345678901234");
    for (std::size_t i = 28; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0) << i;
    // Writes past the end are dropped.
    r.PutU32(30, 0xFFFFFFFF);
    r.PutText(20, 25, "x");
    // The U32 at 30 covers bytes 30 to 33; the two of them inside the 32 bytes are written.
    EXPECT_EQ(r.Bytes()[30], 0xFF);
    EXPECT_EQ(r.Bytes()[31], 0xFF);
    // A 25-byte field from 20 would end past byte 31, so none of it is written and byte 20 keeps
    // '7', the 17th character of the earlier text.
    EXPECT_EQ(r.Bytes()[20], '7');
}

TEST(CtiBytesTest, ReadsStopAtTheEndOfThePayload) {
    const std::uint16_t words[] = {0x3412, 0x7856};
    // The two words hold the bytes 12 34 56 78 in that order, read back little-endian as
    // 0x78563412.
    EXPECT_EQ(CtiBytes::U32At(words, 2, 0), 0x78563412u);
    // Offsets count bytes: the U16 at 1 is 34 56, so 0x5634.
    EXPECT_EQ(CtiBytes::U16At(words, 2, 1), 0x5634);
    EXPECT_EQ(CtiBytes::U16At(words, 2, 3), 0x0078);  // the byte beyond reads 0
    // A U32 starting at byte 4 lies wholly past the four bytes and reads 0.
    EXPECT_EQ(CtiBytes::U32At(words, 2, 4), 0u);
    // The text is cut to two bytes, 12 34.
    EXPECT_EQ(CtiBytes::TextAt(words, 2, 0, 30, 2), "\x12\x34");
    const auto bytes = CtiBytes::FromWords(words, 2);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(CtiBytes::U32At(bytes.data(), 4, 0), 0x78563412u);
    // Over the four bytes, a U32 from offset 1 would need byte 4 and reads 0.
    EXPECT_EQ(CtiBytes::U32At(bytes.data(), 4, 1), 0u);
    // An odd byte count pads the last word's high byte with 0: 12 34 56 become 0x3412 and 0x0056.
    EXPECT_EQ(CtiBytes::ToWords(bytes.data(), 3), (std::vector<std::uint16_t>{0x3412, 0x0056}));
}

TEST(MessagesPabxToClientTest, ReadsFieldsInOrderAndMarksAShortPayload) {
    CtiPayload p;
    // 4 + 2 + 4 + 1 = 11 bytes: a U32, a U16 and two NUL-terminated texts, the second empty.
    p.U32(70000).U16(0xFFFE).Text("abc").Text("");
    MessagesPabxToClient r(p.Data(), p.Size());
    EXPECT_EQ(r.U32(), 70000u);
    // I16 reads 0xFFFE as the signed -2.
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.Text(), "abc");
    EXPECT_EQ(r.Text(), "");
    // Every byte has been read, yet nothing has run short.
    EXPECT_FALSE(r.Short());
    // Reading past the end answers an empty text and 0, and sets Short.
    EXPECT_EQ(r.Text(), "");
    EXPECT_EQ(r.U16(), 0);
    EXPECT_TRUE(r.Short());

    // A text without its NUL at the end is taken as far as it goes.
    const std::uint8_t cut[] = {'x', 'y'};
    MessagesPabxToClient c(cut, 2);
    // Without its NUL the text ends at the end of the data, and Short is set.
    EXPECT_EQ(c.Text(), "xy");
    EXPECT_TRUE(c.Short());
    MessagesPabxToClient one(cut, 1);
    // One byte is too few for a U16, which answers 0.
    EXPECT_EQ(one.U16(), 0);
    EXPECT_TRUE(one.Short());
}

TEST(CtiEventRecordsTest, EachLayoutReadsItsFieldsInOrder) {
    {
        CtiPayload p;
        // Connection: cause and state as U32, the device as U16, then the name and correlator
        // texts.
        p.U32(9).U32(3).U16(201).Text("201").Text("corr");
        CtiConnectionEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.cause, 9u);
        EXPECT_EQ(e.state, 3u);
        EXPECT_EQ(e.device, 201);
        EXPECT_EQ(e.name, "201");
        EXPECT_EQ(e.correlator, "corr");
    }
    {
        CtiPayload p;
        // Delivered: two U32s, two U16s with devB the second, then eight texts kept in t[1] to
        // t[8].
        p.U32(1).U32(2).U16(10).U16(11);
        for (int i = 1; i <= 8; ++i)
            p.Text("t" + std::to_string(i));
        CtiDeliveredEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.devB, 11);
        EXPECT_EQ(e.t[1], "t1");
        EXPECT_EQ(e.t[8], "t8");
    }
    {
        CtiPayload p;
        // Established: a U32, three U16s with flag the first and device the third, then eight
        // texts.
        p.U32(22).U16(1).U16(0).U16(300);
        for (int i = 1; i <= 8; ++i)
            p.Text("e" + std::to_string(i));
        CtiEstablishedEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.flag, 1);
        EXPECT_EQ(e.device, 300);
        EXPECT_EQ(e.t[3], "e3");
    }
    {
        CtiPayload p;
        // Transferred: five U32s with callA to callC the last three, three U16s with devX and devY
        // the first two, then s1 to s3 and the correlator.
        p.U32(1).U32(2).U32(0x10).U32(0x11).U32(0x12).U16(5).U16(6).U16(7);
        p.Text("s1").Text("s2").Text("s3").Text("c");
        CtiTransferredEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.callA, 0x10u);
        EXPECT_EQ(e.callC, 0x12u);
        EXPECT_EQ(e.devX, 5);
        EXPECT_EQ(e.devY, 6);
        EXPECT_EQ(e.s3, "s3");
        EXPECT_EQ(e.correlator, "c");
    }
    {
        CtiPayload p;
        p.U16(0).U16(0xFFFF).Text("o").Text("c1").Text("s").Text("c2").Text("x");
        CtiOriginatedEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.subjectFlag, CtiOriginatedEvent::kNoSubject);
        // Originated: called is the fourth of its five texts.
        EXPECT_EQ(e.called, "c2");
    }
    {
        CtiPayload p;
        // Queued: three U32s with numberQueued the third, two U16s, then six texts with the queue
        // second and the last redirection fifth.
        p.U32(1).U32(5).U32(3).U16(0).U16(0);
        p.Text("t1").Text("q").Text("cg").Text("cd").Text("lr").Text("co");
        CtiQueuedEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.numberQueued, 3u);
        EXPECT_EQ(e.queue, "q");
        EXPECT_EQ(e.lastRedirection, "lr");
    }
    {
        CtiPayload p;
        p.U32(0).U32(0).U32(0x55667788);
        CtiRequestFailedEvent e(p.Data(), p.Size());
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.transaction, 0x55667788u);
        // Ten bytes stop two short of the third U32, so the record is incomplete and transaction
        // stays 0.
        CtiRequestFailedEvent cut(p.Data(), 10);
        EXPECT_FALSE(cut.complete);
        EXPECT_EQ(cut.transaction, 0u);
    }
    {
        CtiPayload p;
        p.U16(0xFFF0).Text("t").Text("d");
        CtiPrivate0Event e0(p.Data(), p.Size());
        // The same 0xFFF0 reads as -16 here and unsigned in CtiPrivate3Event from the first two
        // bytes; data is the second text.
        EXPECT_EQ(e0.value, -16);
        EXPECT_EQ(e0.data, "d");
        CtiPrivate3Event e3(p.Data(), 2);
        EXPECT_EQ(e3.value, 0xFFF0);
        CtiPayload q;
        q.Text("other").Text("dev");
        CtiPrivate2Event e2(q.Data(), q.Size());
        EXPECT_EQ(e2.other, "other");
        EXPECT_EQ(e2.device, "dev");
        CtiPayload m;
        // Maintenance: a U32 and a U16 come before the device text.
        m.U32(0).U16(0).Text("205");
        CtiMaintenanceEvent em(m.Data(), m.Size());
        EXPECT_EQ(em.device, "205");
    }
}

TEST(CtiEventRecordsTest, ConferencedPartiesStopAtTheEndOfTheData) {
    CtiPayload p;
    // Conferenced: a U32, callA and callB, three device-and-name pairs and one more text, then the
    // party count and that many device-and-name pairs.
    p.U32(0).U32(100).U32(0xFFFF).U16(201).Text("201").U16(202).Text("202").U16(203);
    p.Text("203").Text("").U16(2);
    p.U16(201).Text(std::string(60, 'n')).U16(202).Text("202");
    CtiConferencedEvent e(p.Data(), p.Size());
    EXPECT_TRUE(e.complete);
    EXPECT_EQ(e.callA, 100u);
    EXPECT_EQ(e.callB, 0xFFFFu);
    ASSERT_EQ(e.parties.size(), 2u);
    // The first party's 60-character name is kept as its first 51 characters.
    EXPECT_EQ(e.parties[0].name, std::string(51, 'n'));
    EXPECT_EQ(e.parties[1].device, 202);

    // A count far beyond what follows.
    CtiPayload big;
    big.U32(0).U32(1).U32(2).U16(1).Text("a").U16(2).Text("b").U16(3).Text("c").Text("");
    // The count says 65535 parties but one pair follows: the count is kept as read, the record is
    // incomplete, and parties holds the one that is there.
    big.U16(65535).U16(7).Text("x");
    CtiConferencedEvent b(big.Data(), big.Size());
    EXPECT_FALSE(b.complete);
    EXPECT_EQ(b.count, 65535);
    ASSERT_EQ(b.parties.size(), 1u);
    EXPECT_EQ(b.parties[0].name, "x");
}

TEST(CtiEventRecordsTest, EveryReaderStaysInsideEveryCutOfItsData) {
    // Every record read from every prefix of a full payload (ASan catches an over-read; the
    // copy in a vector of exactly that size puts the end at the edge of the allocation).
    CtiPayload p;
    p.U32(1).U32(2).U32(3).U16(4).Text("aa").U16(5).Text("bb").U16(6).Text("cc").Text("dd");
    p.U16(3).U16(7).Text("ee").U16(8).Text("ff").U16(9).Text("gg");
    // The full payload is a complete conferenced record, so each shorter prefix lacks part of it.
    for (std::uint32_t n = 0; n <= p.Size(); ++n) {
        std::vector<std::uint8_t> cut(p.bytes.begin(), p.bytes.begin() + n);
        // An empty prefix is passed as a null pointer with length 0.
        const std::uint8_t* d = cut.empty() ? nullptr : cut.data();
        CtiConferencedEvent a(d, n);
        CtiConnectionEvent b(d, n);
        CtiDeliveredEvent c(d, n);
        CtiDivertedEvent e(d, n);
        CtiEstablishedEvent f(d, n);
        CtiFailedEvent g(d, n);
        CtiNetworkReachedEvent h(d, n);
        CtiOriginatedEvent i(d, n);
        CtiQueuedEvent j(d, n);
        CtiServiceInitiatedEvent k(d, n);
        CtiTransferredEvent l(d, n);
        CtiPrivate0Event m(d, n);
        CtiPrivate1Event o(d, n);
        CtiPrivate3Event q(d, n);
        CtiMaintenanceEvent r(d, n);
        CtiPrivate2Event s(d, n);
        CtiRequestFailedEvent t(d, n);
        // Only the conferenced record's completeness is checked; the other records must read each
        // prefix without going past it.
        if (n < p.Size()) {
            EXPECT_FALSE(a.complete) << n;
        }
    }
}

}  // namespace

namespace {

TEST(MessagesClientToPabxTest, NumberingsOverASharedCounterNeverHandOutTheSameNumber) {
    // Both numberings draw from one counter, starting at 65533.
    std::atomic<std::uint32_t> shared{65533};
    MessagesClientToPabx a(&shared), b(&shared);
    EXPECT_EQ(a.Next(), 65534u);
    // b follows a on the shared counter and, after 65534, gets 0, skipping 65535 as a single
    // numbering does.
    EXPECT_EQ(b.Next(), 0u);
    EXPECT_EQ(a.Next(), 1u);
    // Current is each numbering's own last number: a last took 1 and b last took 0.
    EXPECT_EQ(a.Current(), 1u);
    EXPECT_EQ(b.Current(), 0u);
}

}  // namespace

// The message pool on its own: which mailbox accepts what, record lifetimes, waiting hosts.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Vocabulario.h"

namespace {

// Records the live Mensagem count before opening the pool. TearDown destroys every mailbox made
// through Box, then expects the pool to be empty and the live count back at that baseline, so a
// test that leaks a record fails there.
class MensagensTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseline_ = Mensagem::Alive();
        pool_.Open();
    }
    void TearDown() override {
        for (auto& m : boxes_)
            Mensagens::DestroyMailbox(m);
        boxes_.clear();
        EXPECT_EQ(Mensagens::Count(), 0u);
        EXPECT_EQ(Mensagem::Alive(), baseline_);
    }
    // Creates a mailbox with the given flags, accepted destination ids and filters, and registers
    // it for TearDown. A test that destroys one itself must also pop it from boxes_.
    std::shared_ptr<Mailbox> Box(const char* name, std::uint16_t flags,
                                 std::vector<std::uint16_t> ids,
                                 std::vector<FiltroDeMensagem> filters = {}) {
        auto m = Mensagens::CreateMailbox(name, flags);
        Mensagens::SetAcceptance(*m, flags, std::move(ids), std::move(filters));
        boxes_.push_back(m);
        return m;
    }

    Mensagens pool_;
    std::vector<std::shared_ptr<Mailbox>> boxes_;
    std::uint64_t baseline_ = 0;
};

struct AcceptCase {
    const char* reason;
    std::uint16_t flags;
    std::vector<std::uint16_t> ids;
    std::vector<FiltroDeMensagem> filters;
    bool fromSelf;  // sent with this mailbox as sender
    // These are origin, destination, kind and code, in the order Send takes them.
    std::uint16_t origin, destination, kind, code;
    bool accepted;
};

TEST_F(MensagensTest, AcceptsByTableFlagsFiltersAndLoopBackRules) {
    using M = Mailbox;
    // Each case builds a fresh mailbox, sends one message and checks whether it landed. For
    // example, destination 0 with MSG_BROADCAST needs kBroadcastListener, while MSG_APLICACAO to 0
    // reaches a mailbox with no flags. A filter of 0xFFFF, 0xFFFF, MSG_PING, 1 takes code 1 but
    // not code 2.
    const std::vector<AcceptCase> cases = {
        {"destination in table", 0, {10100}, {}, false, 1, 10100, MSG_IOCTRL, 1, true},
        {"destination not in table", 0, {10100}, {}, false, 1, 10101, MSG_IOCTRL, 1, false},
        {"kind 1 broadcast needs the listener flag",
         0,
         {10100},
         {},
         false,
         1,
         0,
         MSG_BROADCAST,
         1,
         false},
        {"kind 1 broadcast with the flag",
         M::kBroadcastListener,
         {10100},
         {},
         false,
         1,
         0,
         MSG_BROADCAST,
         1,
         true},
        {"kind 7 trap needs the trap flag",
         M::kBroadcastListener,
         {10100},
         {},
         false,
         1,
         0,
         MSG_TRAP,
         2,
         false},
        {"kind 7 trap with the flag",
         M::kTrapListener,
         {10100},
         {},
         false,
         1,
         0,
         MSG_TRAP,
         2,
         true},
        {"kind 3 broadcast reaches every host",
         0,
         {10100},
         {},
         false,
         10107,
         0,
         MSG_APLICACAO,
         1,
         true},
        {"receive-all takes a foreign destination",
         M::kReceiveAll,
         {},
         {},
         false,
         1,
         55,
         MSG_CTI,
         1,
         true},
        {"receive-all takes a trap", M::kReceiveAll, {}, {}, false, 1, 0, MSG_TRAP, 2, true},
        {"filter match on kind and code",
         M::kFilterActive,
         {},
         {{0xFFFF, 0xFFFF, MSG_PING, 1}},
         false,
         3,
         77,
         MSG_PING,
         1,
         true},
        {"filter mismatch on code",
         M::kFilterActive,
         {},
         {{0xFFFF, 0xFFFF, MSG_PING, 2}},
         false,
         3,
         77,
         MSG_PING,
         1,
         false},
        {"filters ignored without their flag",
         0,
         {},
         {{0xFFFF, 0xFFFF, 0, 0}},
         false,
         3,
         77,
         MSG_PING,
         1,
         false},
        {"own message without loop-back",
         0,
         {10100, 10101},
         {},
         true,
         10100,
         10101,
         MSG_IOCTRL,
         1,
         false},
        {"own message with loop-back",
         M::kLoopBack,
         {10100, 10101},
         {},
         true,
         10100,
         10101,
         MSG_IOCTRL,
         1,
         true},
        {"own message to itself", 0, {10100}, {}, true, 10100, 10100, MSG_IOCTRL, 1, true},
        {"own notice from 899", 0, {10100}, {}, true, 899, 10100, MSG_IOCTRL, 0xFFFE, true},
        {"own broadcast without loop-back",
         0,
         {10100},
         {},
         true,
         10100,
         0,
         MSG_APLICACAO,
         1,
         false},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.reason);
        auto box = Box("H", c.flags, c.ids, c.filters);
        // When the mailbox itself is the sender, the loop-back rules apply. A message to another
        // of its own ids is dropped without kLoopBack, while one addressed to the sending id
        // itself, or the 899 notice with code 0xFFFE, is still taken.
        const Mailbox* sender = c.fromSelf ? box.get() : nullptr;
        // Send answers 1 whether or not any mailbox accepts the record.
        ASSERT_EQ(Mensagens::Send(sender, c.origin, c.destination, c.kind, c.code, nullptr, 0), 1);
        EXPECT_EQ(box->Pending(), c.accepted ? 1u : 0u);
        // Only this mailbox exists, so the pool holds a record exactly when the mailbox has it
        // pending.
        EXPECT_EQ(Mensagens::Count(), c.accepted ? 1u : 0u);
        // Destroying the mailbox after each case gives the next case an empty pool. Popping it
        // keeps TearDown from destroying it a second time.
        Mensagens::DestroyMailbox(box);
        boxes_.pop_back();
    }
}

TEST_F(MensagensTest, RecordNobodyAcceptsIsFreedAtOnceButSendSucceeds) {
    Box("A", 0, {10100});
    const std::uint16_t data[] = {1, 2, 3};
    // Destination 12345 matches no mailbox, so the record is freed during Send and the live count
    // is back at baseline.
    EXPECT_EQ(Mensagens::Send(nullptr, 1, 12345, MSG_IOCTRL, 1, data, 3), 1);
    EXPECT_EQ(Mensagens::Count(), 0u);
    EXPECT_EQ(Mensagem::Alive(), baseline_);
}

TEST_F(MensagensTest, RecordSharedByTwoHostsLivesUntilBothHaveMovedOn) {
    auto a = Box("A", Mailbox::kTrapListener, {10100});
    auto b = Box("B", Mailbox::kTrapListener, {10101});
    const std::uint16_t data[] = {7};
    // The trap reaches both mailboxes through kTrapListener, while only A gets the ioctrl. That
    // makes two records, and TotalWords counts only the trap's single word.
    ASSERT_EQ(Mensagens::Send(nullptr, 10204, 0, MSG_TRAP, 4, data, 1), 1);
    ASSERT_EQ(Mensagens::Send(nullptr, 10204, 10100, MSG_IOCTRL, 5, nullptr, 0), 1);
    EXPECT_EQ(Mensagens::Count(), 2u);
    EXPECT_EQ(Mensagens::TotalWords(), 1u);

    const Mensagem* r = nullptr;
    // Receive answers the payload's word count: 1 for this trap, 0 for the empty ioctrl. It
    // answers -1 once the mailbox or pool is closed.
    ASSERT_EQ(Mensagens::Receive(*a, r), 1);
    EXPECT_EQ(r->Word(0), 7);
    ASSERT_EQ(Mensagens::Receive(*b, r), 1);
    // Receiving does not free a record. Each host keeps the last one handed to it until its next
    // Receive.
    EXPECT_EQ(Mensagens::Count(), 2u);        // both hold the trap
    ASSERT_EQ(Mensagens::Receive(*a, r), 0);  // a takes the ioctrl, releasing the trap
    EXPECT_EQ(r->kind, MSG_IOCTRL);
    EXPECT_EQ(Mensagens::Count(), 2u);  // b still holds the trap
    // Destroying B releases its hold on the trap, leaving only the ioctrl that A still holds.
    Mensagens::DestroyMailbox(b);
    EXPECT_EQ(Mensagens::Count(), 1u);
}

TEST_F(MensagensTest, ZeroWordMessageHasAnEmptyPayload) {
    auto a = Box("A", 0, {10100});
    ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_PING, 1, nullptr, 0), 1);
    std::uint16_t o = 0, d = 0, k = 0, c = 0;
    const std::uint16_t* p = nullptr;
    ASSERT_EQ(Mensagens::Receive(*a, o, d, k, c, p), 0);
    // Even a zero-word message hands out a non-null payload pointer.
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(o, 1);
    EXPECT_EQ(d, 10100);
    EXPECT_EQ(k, MSG_PING);
    EXPECT_EQ(c, 1);
}

TEST_F(MensagensTest, AcceptanceIsDecidedWhenTheRecordIsOffered) {
    auto a = Box("A", 0, {10100});
    ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 1, nullptr, 0), 1);
    // The host's table changes between offer and take: the counted record is still taken.
    Mensagens::SetAcceptance(*a, 0, {}, {});
    const Mensagem* r = nullptr;
    ASSERT_EQ(Mensagens::Receive(*a, r), 0);
    EXPECT_EQ(r->destination, 10100);
    // And a record offered while the id was absent is not taken after it comes back.
    ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 2, nullptr, 0), 1);
    Mensagens::SetAcceptance(*a, 0, {10100}, {});
    // Acceptance was decided at offer time and the record was freed then, so restoring the id
    // brings nothing back.
    EXPECT_EQ(a->Pending(), 0u);
}

TEST_F(MensagensTest, WaitingHostWakesForANewRecordAndEndsWhenClosed) {
    auto a = Box("A", 0, {10100});
    // -2 means no Receive has returned yet.
    std::atomic<int> got{-2};
    std::thread host([&] {
        const Mensagem* r = nullptr;
        got.store(Mensagens::Receive(*a, r));
        // The second Receive blocks until CloseMailbox and then answers -1.
        got.store(Mensagens::Receive(*a, r));
    });
    // The sleep lets the host thread block in Receive before the send, so the test covers waking a
    // waiter rather than an immediate take.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint16_t data[] = {1, 2};
    ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 1, data, 2), 1);
    // Polls up to 500 times, 2 ms apart, for the first Receive to answer 2, the word count of the
    // payload sent.
    for (int i = 0; i < 500 && got.load() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(got.load(), 2);
    Mensagens::CloseMailbox(*a);
    host.join();
    EXPECT_EQ(got.load(), -1);
}

TEST_F(MensagensTest, CloseAllEndsEveryReceiveAndRefusesNewMailboxesAndSends) {
    auto a = Box("A", 0, {10100});
    ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 1, nullptr, 0), 1);
    pool_.CloseAll();
    const Mensagem* r = nullptr;
    // Once the pool is closed, Receive answers -1 even though a record was pending.
    EXPECT_EQ(Mensagens::Receive(*a, r), -1);
    EXPECT_EQ(Mensagens::CreateMailbox("B", 0), nullptr);
    EXPECT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, 1, nullptr, 0), 0);
    // No mailbox is counted after CloseAll, even though the test still holds A.
    EXPECT_EQ(Mensagens::MailboxCount(), 0u);
}

TEST_F(MensagensTest, RecordsTakenButNotHandedOutAreReleasedWhenThePoolCloses) {
    auto a = Box("A", 0, {10100});
    for (std::uint16_t i = 0; i < 5; ++i)
        ASSERT_EQ(Mensagens::Send(nullptr, 1, 10100, MSG_IOCTRL, i, nullptr, 0), 1);
    const Mensagem* r = nullptr;
    // One Receive moves all five offered records into the host, hands out the first and leaves
    // four pending.
    ASSERT_EQ(Mensagens::Receive(*a, r), 0);  // takes all five, hands out the first
    EXPECT_EQ(a->Pending(), 4u);
    pool_.CloseAll();
    // Closing the pool does not free records a host already holds. The next Receive on the closed
    // pool releases all five and answers -1.
    EXPECT_EQ(Mensagens::Count(), 5u);  // the host still has them
    EXPECT_EQ(Mensagens::Receive(*a, r), -1);
    EXPECT_EQ(Mensagens::Count(), 0u);
    EXPECT_EQ(a->Pending(), 0u);
}

TEST(MensagensWithoutPool, OperationsDoNothing) {
    // Without an open pool, every call answers its failure value and touches nothing: Exists is
    // false, Send 0, CreateMailbox nullptr, DestroyMailbox 0.
    EXPECT_FALSE(Mensagens::Exists());
    EXPECT_EQ(Mensagens::Send(nullptr, 1, 2, MSG_IOCTRL, 1, nullptr, 0), 0);
    EXPECT_EQ(Mensagens::CreateMailbox("X", 0), nullptr);
    EXPECT_EQ(Mensagens::DestroyMailbox(nullptr), 0);
}

}  // namespace

// The request list of one call: requests go out from the owner, answers are matched to them,
// and the wait ends when every request is answered, or after its time-out.

#include "Aplicativos/Interfaces/XmlRpcApp/CSolicitedProgsControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "MiddleWare/Aplicacao.h"
#include "MiddleWare/MiddleWareWorld.h"
#include "MiddleWare/Router.h"
#include "MiddleWare/Vocabulario.h"
#include "support/DebugCapture.h"

namespace {

using Words = std::vector<std::uint16_t>;

constexpr std::uint16_t kOwner = 10117;
constexpr std::uint16_t kApp = 10100;

// Registers under kOwner on the given router. The destructor detaches it from the host before the
// base destructor runs, while the router, declared earlier in the fixture, is still alive.
class Owner : public Aplicacao {
public:
    explicit Owner(Bridge* host) : Aplicacao(kOwner, host) {}
    ~Owner() override { SetHost(nullptr); }
};

class SolicitedTest : public ::testing::Test {
protected:
    // Starts the router before each test so that the owner's messages are carried while the test
    // runs.
    void SetUp() override { host_.Start(); }
    // Declared first, so it is built before, and destroyed after, the router and the owner that
    // follow it.
    MiddleWareWorld world_;
    Router host_{"Owner"};
    Owner owner_{&host_};
};

// A list built without an owner accepts no request: both adds return 0, PostResps has nothing to
// send, the wait returns 0 at once, and AllExecuted holds because nothing is pending.
TEST_F(SolicitedTest, WithoutOwnerOrRequestsNothingIsSentOrAwaited) {
    DebugCapture capture;
    CSolicitedProgsControl list;
    EXPECT_EQ(list.AddRead(kApp, 0x4000), 0);
    EXPECT_EQ(list.AddWrite(kApp, 0x4000, nullptr, 0), 0);
    list.PostResps();
    EXPECT_EQ(list.Wait(10), 0);
    EXPECT_TRUE(capture.Contains("CSolicitedProgsControl::nolist"));
    EXPECT_TRUE(list.AllExecuted());
}

TEST_F(SolicitedTest, FiveReadsWithOneFailedKeyEndTheWaitAtTheFifthAnswer) {
    DebugCapture capture;
    CSolicitedProgsControl list(&owner_);
    const Words keys = {0x4000, 0x4001, 0x4002, 0x4003, 0x4004};
    for (const std::uint16_t key : keys)
        ASSERT_EQ(list.AddRead(kApp, key), 1);
    list.PostResps();
    // The answers come from a second thread while the main thread is blocked in Wait, so recording
    // an answer and waking the waiter are exercised across threads.
    std::thread answers([&] {
        const Words data = {7, 8};
        // Answers for other blocks, kinds or applications change nothing.
        list.SetReadAnswer(kApp, 0x4005, data.data(), 2, Status::STATUS_OK);
        list.SetWriteAnswer(kApp, 0x4000, Status::STATUS_OK);
        list.SetReadAnswer(10999, 0x4000, data.data(), 2, Status::STATUS_OK);
        for (const std::uint16_t key : keys) {
            // With 20 ms between answers, Wait sees several partly answered states. Returning 1
            // shows it ended on the fifth answer, and that the failed third answer counts as
            // answered.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::uint16_t status = key == 0x4002 ? Status::STATUS_ERROR : Status::STATUS_OK;
            list.SetReadAnswer(kApp, key, status == 1 ? data.data() : nullptr, status == 1 ? 2 : 0,
                               status);
        }
    });
    EXPECT_EQ(list.Wait(CSolicitedProgsControl::kWaitMs), 1);
    answers.join();
    EXPECT_TRUE(list.AllExecuted());
    // A failed answer keeps its status and stores no words, while a good one stores the words
    // sent, here 7 and 8.
    EXPECT_EQ(list.FindRead(kApp, 0x4002)->result, Status::STATUS_ERROR);
    EXPECT_TRUE(list.FindRead(kApp, 0x4002)->data.empty());
    EXPECT_EQ(list.FindRead(kApp, 0x4004)->data, (Words{7, 8}));
    // An answer to a block, kind or application that was never requested adds no entry, so the
    // lookup finds nothing.
    EXPECT_EQ(list.FindRead(kApp, 0x4005), nullptr);
    EXPECT_EQ(list.FindWrite(kApp, 0x4000), nullptr);
    EXPECT_TRUE(capture.Contains("CSolicitedProgsControl::Pend 1"));
}

TEST_F(SolicitedTest, AnswersBeforeTheWaitAndTimeOuts) {
    DebugCapture capture;
    {
        // Answered before anybody waits: the wait answers at once.
        CSolicitedProgsControl list(&owner_);
        const Words block = {5};
        ASSERT_EQ(list.AddWrite(kApp, 0x4000, block.data(), 1), 1);
        list.PostResps();
        // The answer arrives before Wait is called. The list records it, so the later wait finds
        // everything done and returns 1 without blocking.
        list.SetWriteAnswer(kApp, 0x4000, Status::STATUS_OK);
        EXPECT_EQ(list.Wait(CSolicitedProgsControl::kWaitMs), 1);
        EXPECT_TRUE(capture.Contains("CSolicitedProgsControl::AllExecuted"));
        EXPECT_EQ(list.FindWrite(kApp, 0x4000)->result, Status::STATUS_OK);
    }
    {
        // One of two answered: the wait ends with its time-out.
        CSolicitedProgsControl list(&owner_);
        ASSERT_EQ(list.AddRead(kApp, 0x4000), 1);
        ASSERT_EQ(list.AddRead(kApp, 0x4001), 1);
        list.PostResps();
        list.SetReadAnswer(kApp, 0x4000, nullptr, 0, Status::STATUS_OK);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(list.Wait(200), 0);
        // Wait(200) runs to its time-out because the second read is never answered; checking for
        // 190 rather than 200 leaves room for clock granularity.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
        EXPECT_TRUE(capture.Contains("CSolicitedProgsControl::Pend 0"));
        EXPECT_FALSE(list.AllExecuted());
    }
    {
        // An aborted list ends its wait at once, answered or not.
        CSolicitedProgsControl list(&owner_);
        ASSERT_EQ(list.AddRead(kApp, 0x4000), 1);
        list.PostResps();
        // Abort is called from another thread while Wait blocks. The wait then returns 0, as for a
        // time-out, though the read is still unanswered.
        std::thread abort([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            list.Abort();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(list.Wait(CSolicitedProgsControl::kWaitMs), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        abort.join();
    }
}

}  // namespace

// The per-client output queue: its writer writes in order on its own thread, a push never waits
// on a writer that is stuck, and a client that does not take what it is sent is cut off at the
// bound with a line naming it, while the bytes it had are dropped.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Drivers/Io/Eth/ClientOutputQueue.h"
#include "support/DebugCapture.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A write function that records what it writes and can be held stuck, as a socket whose peer
// does not read.
class Sink {
public:
    bool Write(const std::uint8_t* data, std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        writerThread_ = std::this_thread::get_id();
        ++entered_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return !stuck_; });
        written_.emplace_back(data, data + n);
        cv_.notify_all();
        return !failing_;
    }
    void Stick(bool on) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stuck_ = on;
        }
        cv_.notify_all();
    }
    void Fail() {
        std::lock_guard<std::mutex> guard(mutex_);
        failing_ = true;
    }
    std::vector<Bytes> Written() {
        std::lock_guard<std::mutex> guard(mutex_);
        return written_;
    }
    std::thread::id WriterThread() {
        std::lock_guard<std::mutex> guard(mutex_);
        return writerThread_;
    }
    // Until n writes have begun (the last may still be stuck).
    bool WaitEntered(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, 20s, [&] { return entered_ >= n; });
    }
    bool WaitWritten(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, 20s, [&] { return written_.size() >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stuck_ = false;
    bool failing_ = false;
    std::size_t entered_ = 0;
    std::vector<Bytes> written_;
    std::thread::id writerThread_;
};

ClientOutputQueue::WriteFn WriterOf(Sink& sink) {
    return [&sink](const std::uint8_t* d, std::size_t n) { return sink.Write(d, n); };
}

TEST(ClientOutputQueueTest, WritesEveryChunkInOrderOnItsOwnThread) {
    Sink sink;
    ClientOutputQueue queue("cliente 1", 1 << 20, WriterOf(sink));
    ASSERT_TRUE(queue.Start());
    for (std::uint8_t i = 0; i < 200; ++i)
        ASSERT_TRUE(queue.Push(Bytes{i, static_cast<std::uint8_t>(i + 1)}));
    ASSERT_TRUE(queue.WaitEmpty(20000));
    const auto written = sink.Written();
    ASSERT_EQ(written.size(), 200u);
    for (std::uint8_t i = 0; i < 200; ++i)
        EXPECT_EQ(written[i], (Bytes{i, static_cast<std::uint8_t>(i + 1)}));
    EXPECT_NE(sink.WriterThread(), std::this_thread::get_id());
    EXPECT_EQ(queue.QueuedBytes(), 0u);
}

TEST(ClientOutputQueueTest, AClientThatDoesNotTakeItsBytesIsCutOffAtTheBoundAndNamed) {
    DebugCapture capture;
    Sink sink;
    std::atomic<int> overflows{0};
    ClientOutputQueue queue("CstaClient 10301 127.0.0.1:4000", 1000, WriterOf(sink),
                            [&] { ++overflows; });
    queue.SetUser("ana");
    ASSERT_TRUE(queue.Start());
    sink.Stick(true);
    // The first chunk is taken by the writer, which then sticks; pushes go on without waiting.
    ASSERT_TRUE(queue.Push(Bytes(100, 1)));
    ASSERT_TRUE(sink.WaitEntered(1));
    auto pushes = std::async(std::launch::async, [&] {
        int taken = 0;
        while (queue.Push(Bytes(100, 2)))
            ++taken;
        return taken;
    });
    ASSERT_EQ(pushes.wait_for(20s), std::future_status::ready) << "a push waited on the writer";
    // 1000 octets: the chunk being written and eight more; the tenth overflows.
    EXPECT_EQ(pushes.get(), 9);
    EXPECT_TRUE(queue.Overflowed());
    EXPECT_EQ(overflows.load(), 1);
    // At the default level, with the address and the user.
    const std::string line =
        "CstaClient 10301 127.0.0.1:4000: fila de saída passou de 1000 octetos, cliente "
        "desconectado (usuário ana)";
    EXPECT_TRUE(capture.WaitFor(line, 5s));
    const auto printed = capture.PrintedLines();
    EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end());
    // Nothing more is taken, and what was queued is dropped rather than written.
    EXPECT_FALSE(queue.Push(Bytes(1, 3)));
    EXPECT_EQ(overflows.load(), 1);
    sink.Stick(false);
    EXPECT_TRUE(queue.WaitEmpty(20000));
    queue.Stop();
    EXPECT_EQ(sink.Written(), (std::vector<Bytes>{Bytes(100, 1)}));
}

TEST(ClientOutputQueueTest, RefusesWhatComesAfterAFailedWriteOrAStop) {
    struct Case {
        const char* what;
        bool failWrite;
    };
    for (const Case c : {Case{"a failed write", true}, Case{"a stop", false}}) {
        SCOPED_TRACE(c.what);
        Sink sink;
        ClientOutputQueue queue("cliente", 1 << 16, WriterOf(sink));
        ASSERT_TRUE(queue.Start());
        if (c.failWrite) {
            sink.Fail();
            ASSERT_TRUE(queue.Push(Bytes{1}));
            ASSERT_TRUE(sink.WaitWritten(1));
            ASSERT_TRUE(queue.WaitEmpty(20000));
        } else {
            queue.Stop();
        }
        EXPECT_FALSE(queue.Push(Bytes{2}));
        EXPECT_FALSE(queue.Overflowed());
    }
}

TEST(ClientOutputQueueTest, StopDropsWhatIsQueuedAndReturnsOnceTheStuckWriteReturns) {
    Sink sink;
    ClientOutputQueue queue("cliente", 1 << 16, WriterOf(sink));
    ASSERT_TRUE(queue.Start());
    sink.Stick(true);
    ASSERT_TRUE(queue.Push(Bytes(10, 1)));
    ASSERT_TRUE(sink.WaitEntered(1));
    ASSERT_TRUE(queue.Push(Bytes(10, 2)));
    ASSERT_TRUE(queue.Push(Bytes(10, 3)));
    auto stopped = std::async(std::launch::async, [&] { queue.Stop(); });
    // Stop has dropped what was queued and now waits for the write under way.
    for (int i = 0; i < 20000 && queue.QueuedBytes() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(queue.QueuedBytes(), 0u);
    EXPECT_NE(stopped.wait_for(0s), std::future_status::ready);
    // The owner makes the blocked write return (as shutting a socket down does).
    sink.Stick(false);
    ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(sink.Written(), (std::vector<Bytes>{Bytes(10, 1)}));
    EXPECT_FALSE(queue.Push(Bytes{4}));
}

}  // namespace

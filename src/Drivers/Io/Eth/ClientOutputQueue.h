#pragma once
// What a server has to send one client, queued in order and written by the queue's own writer
// thread, so that the thread that produces the bytes (a router serving every client) never waits
// on that client's socket.
//
//     producer threads --Push--> [ chunk | chunk | ... ]  (at most maxBytes queued)
//                                        |
//                                  writer thread --write(chunk)--> socket
//
// Bound: when a Push would take the queued bytes past maxBytes, the client is taken as one that
// does not read: the queue writes the line "<client>: fila de saída passou de <maxBytes> octetos,
// cliente desconectado", stops taking bytes (every later Push is refused), drops what it held and
// calls onOverflow once (on the pushing thread; it must not wait on the writer). A write that
// fails ends the writer the same way, without the line: the write function reports its own
// failure.
//
// The line is written at the default level, so that an administrator learns why an application
// lost its connection: it begins with the queue's name ("<kind> <id> <address>:<port>") and,
// once the client has logged in, ends with " (usuário <user>)". Cut-offs of one kind of client
// are one cause of the log's counts (LogLimiter): a flood of them is counted, and hides no other
// line.
//
// Threads: Push from any thread; the write function runs on the writer thread only, one chunk at
// a time; Stop (or the destructor) from the owner, which must first make a blocked write return
// (shut the socket down). Stop drops what is still queued.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Thread.h"

class ClientOutputQueue {
public:
    // Sends all n bytes, or answers false.
    using WriteFn = std::function<bool(const std::uint8_t* data, std::size_t n)>;
    using OverflowFn = std::function<void()>;

    ClientOutputQueue(std::string name, std::size_t maxBytes, WriteFn write,
                      OverflowFn onOverflow = {});
    ~ClientOutputQueue();
    ClientOutputQueue(const ClientOutputQueue&) = delete;
    ClientOutputQueue& operator=(const ClientOutputQueue&) = delete;

    // Starts the writer; false when it could not be started (or already was).
    bool Start();
    // Ends the writer and drops what is queued; Push refuses from then on.
    void Stop();

    // Queues a copy of the bytes; never waits on the writer. False when the queue has stopped
    // taking bytes (stopped, overflowed, or a write failed), or when these bytes overflow it.
    bool Push(const std::uint8_t* data, std::size_t n);
    bool Push(std::vector<std::uint8_t> chunk);

    std::size_t QueuedBytes() const;
    std::size_t MaxBytes() const { return maxBytes_; }
    bool Overflowed() const;
    // Waits until everything queued has been written (or the queue stopped taking bytes);
    // false after ms milliseconds.
    bool WaitEmpty(std::uint32_t ms) const;
    const std::string& Name() const { return name_; }
    // The user the client logged in as, named in the queue's lines from now on.
    void SetUser(std::string user);
    // What the lines about the client say of its user: " (usuário <user>)", or "" before it
    // has logged in.
    std::string UserNote() const;
    // The cause under which lines about this kind of client are counted: the name's first word.
    std::string Cause(const char* event) const;

private:
    void Run();

    const std::string name_;
    const std::size_t maxBytes_;
    WriteFn write_;
    OverflowFn onOverflow_;

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable std::condition_variable drained_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::size_t queued_ = 0;
    bool writing_ = false;
    bool closed_ = false;
    bool overflowed_ = false;
    bool stopping_ = false;
    std::string user_;
    platform::Thread writer_;
};

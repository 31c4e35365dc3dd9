#pragma once
// What waits to go to the exchange, so that the tools' frames are read only as fast as the link
// carries them (back-pressure) instead of piling up in the console:
//
//   link send queues   each HDLC framer counts the messages it queues and takes off those it
//                      starts sending or drops (the plain TCP link writes at once, queues nothing)
//   message pool       the records that some host has not taken yet, among them those on their
//                      way to the bridge client, which hands them to its link
//
// The link is behind while its send queues hold kMaxQueuedMessages messages or kMaxQueuedBytes
// bytes, or the pool kMaxPoolRecords records. A tool's reader (ToolClient) handles its next frame
// only once the link is not behind; meanwhile it reads nothing from the tool's socket, so the
// tool's own writes wait (TCP's flow control) and nothing is dropped or reordered. What a burst
// of tools can add beyond the bounds is the frame each reader is handling.
//
// One for the process; thread-safe.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

class LinkBacklog {
public:
    // Below the TCP framer's 100 messages, so that the bridge client never waits in its Send for
    // room that the tools' traffic took.
    static constexpr std::size_t kMaxQueuedMessages = 64;
    static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
    static constexpr std::uint32_t kMaxPoolRecords = 1024;
    // How often a waiting reader looks again.
    static constexpr std::uint32_t kLookMs = 2;

    static LinkBacklog& Shared();

    // One message of `bytes` bytes joined a link's send queue.
    void Queued(std::size_t bytes);
    // `messages` messages of `bytes` bytes in all left a link's send queue.
    void Dequeued(std::size_t messages, std::size_t bytes);

    std::size_t QueuedMessages() const { return messages_.load(); }
    std::size_t QueuedBytes() const { return bytes_.load(); }
    bool Behind() const;
    // Waits until the link is not behind, or until `stop` answers true (then false).
    bool WaitForRoom(const std::function<bool()>& stop);
    // Readers waiting in WaitForRoom now.
    int Waiting() const { return waiting_.load(); }

private:
    std::atomic<int> waiting_{0};
    std::atomic<std::size_t> messages_{0};
    std::atomic<std::size_t> bytes_{0};
};

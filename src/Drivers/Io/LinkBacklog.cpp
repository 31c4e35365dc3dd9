/*
 * Keeps process-wide atomic counts of the messages and bytes queued on links. The framers add to
 * them as they queue and take away as they dequeue, and readers poll until those counts and the
 * message pool are below their bounds.
 */
#include "Drivers/Io/LinkBacklog.h"

#include "MiddleWare/Mensagens.h"
#include "RTOS/Task.h"

LinkBacklog& LinkBacklog::Shared() {
    static LinkBacklog backlog;
    return backlog;
}

void LinkBacklog::Queued(std::size_t bytes) {
    messages_.fetch_add(1);
    bytes_.fetch_add(bytes);
}

void LinkBacklog::Dequeued(std::size_t messages, std::size_t bytes) {
    messages_.fetch_sub(messages);
    bytes_.fetch_sub(bytes);
}

bool LinkBacklog::Behind() const {
    return messages_.load() >= kMaxQueuedMessages || bytes_.load() >= kMaxQueuedBytes ||
           Mensagens::Count() >= kMaxPoolRecords;
}

// Polls every kLookMs instead of waiting on a signal. `stop` is asked only while the link is
// behind, and the waiter is counted for the whole loop.
bool LinkBacklog::WaitForRoom(const std::function<bool()>& stop) {
    if (!Behind()) return true;
    waiting_.fetch_add(1);
    bool room = true;
    while (Behind()) {
        if (stop()) {
            room = false;
            break;
        }
        Task::Sleep(kLookMs);
    }
    waiting_.fetch_sub(1);
    return room;
}

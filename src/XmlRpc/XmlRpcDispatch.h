#pragma once
// The single-threaded event loop of a server or a client: it waits on the sockets of its sources
// and hands each signalled event to its source, which answers the events to watch next.
//
// A handler may remove its own entry and add a new one for the same source (the client does
// when it reconnects); the answer of a removed entry is then ignored. Entries removed during a
// pass are dropped at the end of it. Nothing here is locked: a dispatcher belongs to the one
// thread that calls work; only interrupt may be called from another thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class WakeEvent;
}

class XmlRpcSource;

class XmlRpcDispatch {
public:
    enum EventType : unsigned {
        ReadableEvent = 1,
        WritableEvent = 2,
        Exception = 4,
    };
    static constexpr unsigned kAllEvents = ReadableEvent | WritableEvent | Exception;

    // Seconds of a steady clock.
    using Clock = std::function<double()>;

    XmlRpcDispatch();
    ~XmlRpcDispatch();
    XmlRpcDispatch(const XmlRpcDispatch&) = delete;
    XmlRpcDispatch& operator=(const XmlRpcDispatch&) = delete;

    void addSource(XmlRpcSource* source, unsigned eventMask);
    // Removes the first entry for the source, if any.
    void removeSource(XmlRpcSource* source);

    // Serves events until no source is left, or until a pass ends past the time-out (seconds;
    // negative: no limit). A wait never lasts past the end time or a source's deadline.
    void work(double timeout);
    // work returns after its current pass.
    void exit();
    // From the owner's thread, before other threads may call interrupt: makes the wake-up that
    // interrupt signals (a dispatcher that serves no other thread needs none).
    void enableInterrupt();
    // Any thread: work returns after its current pass, at once when it is waiting; an interrupt
    // while work does not run ends the next work at its first pass.
    void interrupt();
    // Closes every source and empties the list; inside work, at the end of the current pass.
    void clear();

    std::size_t sourceCount() const;
    // A monotonic clock in seconds.
    static double getTime();
    // The clock of the sources' deadlines (empty: getTime), which a test moves; work's own
    // time-out is always getTime's.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    double now() const { return clock_ ? clock_() : getTime(); }

private:
    struct Entry {
        XmlRpcSource* source;
        unsigned mask;
        std::uint64_t id;
        bool removed;
    };

    Entry* find(std::uint64_t id);
    void closeEntry(Entry& entry);
    void dropRemoved();
    void clearNow();

    std::vector<Entry> sources_;
    std::uint64_t nextId_ = 1;
    double endTime_ = -1.0;
    bool doClear_ = false;
    bool inWork_ = false;
    std::unique_ptr<platform::WakeEvent> wake_;
    Clock clock_;
};

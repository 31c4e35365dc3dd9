#pragma once
// How the firmware layer puts messages into the middleware's pool without standing on it: the
// middleware installs its sending operation here while its pool exists. Without one, nothing is
// sent.

#include <atomic>
#include <cstdint>

class MessageSink {
public:
    // Puts a message into the pool as a sender that is not a host; answers what the pool does.
    using Sender = int (*)(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind,
                           std::uint16_t code, const std::uint16_t* data, std::uint16_t words);

    static void Install(Sender sender) { sender_.store(sender, std::memory_order_release); }
    static void Remove() { sender_.store(nullptr, std::memory_order_release); }
    // 0 when no sender is installed.
    static int Send(std::uint16_t origin, std::uint16_t destination, std::uint16_t kind,
                    std::uint16_t code, const std::uint16_t* data, std::uint16_t words) {
        const Sender s = sender_.load(std::memory_order_acquire);
        return s != nullptr ? s(origin, destination, kind, code, data, words) : 0;
    }

private:
    static inline std::atomic<Sender> sender_{nullptr};
};

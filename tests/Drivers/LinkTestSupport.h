#pragma once
// What the link tests share: an owner that records the framer's callbacks, and helpers to make
// messages and read the simulator's events.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct LinkRecord {
    std::mutex mutex;
    std::condition_variable cv;
    int up = 0;
    int lost = 0;
    std::vector<std::string> causes;  // of each loss
    int syncs = 0;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint16_t>>> messages;

    template <typename Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, pred);
    }
    void Note(const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            change();
        }
        cv.notify_all();
    }
};

inline std::vector<std::uint16_t> Words(std::size_t n, std::uint16_t seed) {
    std::vector<std::uint16_t> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<std::uint16_t>(seed + i * 0x0101);
    return w;
}

// The words as the data bytes of a simulator command (low byte first).
inline std::string WordsHex(const std::vector<std::uint16_t>& words) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (auto w : words) {
        for (int k = 0; k < 2; ++k) {
            const unsigned b = (w >> (8 * k)) & 0xFF;
            out += d[b >> 4];
            out += d[b & 15];
        }
    }
    return out;
}

#pragma once
// A server's port that could not be opened (another program holds it, or it is not free yet)
// is tried again every RetryMs() until it opens, by the server's own thread: the server asks
// MsUntilNext how long it may wait, and opens again once it is due.
//
// The first failure writes one line that names the server, the port and the reason; further
// failures of the same port are debug lines only, and the open that finally succeeds says how
// many tries it took. A port that stays taken writes nothing more until it opens. The servers not
// listening are known process-wide (NotListening), so the console's status can show them.
//
// Thread-safe: the owner's Open may run on any thread while the server's thread waits.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ListenRetry {
public:
    static constexpr std::uint32_t kRetryMs = 2000;
    static constexpr int kNone = -1;

    // `server`: the server's name; `kind`: "TCP" or "UDP", as in the failure line.
    ListenRetry(std::string server, const char* kind);
    ~ListenRetry();
    ListenRetry(const ListenRetry&) = delete;
    ListenRetry& operator=(const ListenRetry&) = delete;

    // An open of the port failed at `step` ("socket()", "bind()", "listen()") for `reason`.
    void Failed(std::uint16_t port, const char* step, const std::string& reason);
    // The port is open.
    void Succeeded(std::uint16_t port);
    // No more tries (the server stops).
    void Cancel();

    // Milliseconds until the next try (0: due now), or kNone when nothing is to be tried.
    int MsUntilNext() const;
    // The port to try.
    std::uint16_t Port() const;

    // "<server> porta <port>" for every server whose open failed and has not succeeded since.
    static std::vector<std::string> NotListening();
    // The pause between tries (tests shorten it); kRetryMs unless set.
    static void SetRetryMs(std::uint32_t ms);
    static std::uint32_t RetryMs();

private:
    const std::string server_;
    const char* kind_;
    mutable std::mutex mutex_;
    bool pending_ = false;
    std::uint16_t port_ = 0;
    std::uint32_t tries_ = 0;
    std::uint32_t nextTick_ = 0;
};

#pragma once
// The bridge status application (object 10204): it tells the rest of the console whether the
// exchange is reachable, and keeps the ids the exchange shall route to the console.
//
// - It follows the TRAP_STATE traps of the three bridge servers (3 = running); when the running
//   server changes it publishes its own TRAP_STATE 3 and TRAP_CONNECT 1 (online), or TRAP_STATE
//   1 and TRAP_CONNECT 0 (offline). Applications that follow the link listen to these. Each
//   change goes to the log through LinkChangeLog, which counts the changes of a flapping link;
//   while it counts, a timer writes the count at each window's end.
// - IOCTRL_CONNECTED answers [1] while a server runs, else [0].
// - IOCTRL_APP_REGISTER / IOCTRL_APP_UNREGISTER [id]: the id joins or leaves the sorted list;
//   the request goes on to the bridge servers, whose logged-in client tells the exchange.
// - GET_APP_TO_REGISTER answers [1, the ids in ascending order].

#include <cstdint>
#include <vector>

#include "MiddleWare/Aplicacao.h"

class PonteServerStatus final : public Aplicacao {
public:
    static constexpr std::uint32_t kStartTimeoutMs = 500;
    // The answer to GET_APP_TO_REGISTER holds the status word and the ids in one message.
    static constexpr std::size_t kMaxIds = 0xFFFE;
    static constexpr std::uint16_t kNoServer = 0xFFFF;
    // Looks at the link's change count a window, while it counts; never more often than this.
    static constexpr std::uint32_t kFlushLooks = 10;
    static constexpr std::uint32_t kLeastFlushMs = 100;

    // Made without a host: AttachTo puts it on its host, as a trap listener, once it is whole.
    explicit PonteServerStatus(std::uint16_t id);
    ~PonteServerStatus() override;

    void AttachTo(Bridge& host);

    // The running bridge server, looked up in the order 10200, 10202, 10201; 0xFFFF when none
    // runs or there is no status application. Any thread.
    static std::uint16_t GetRunningServer();

    const std::vector<std::uint16_t>& Registered() const { return ids_; }

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;
    void OnTimer(std::uint16_t code, std::uint16_t timerId) override;

protected:
    void OnStart() override;

private:
    std::uint16_t Running() const;
    void Forward(std::uint16_t code, const std::uint16_t* data, std::uint16_t words);

    bool running_[3] = {false, false, false};  // 10200, 10202, 10201
    std::uint16_t current_ = kNoServer;
    std::uint16_t flushTimer_;
    std::vector<std::uint16_t> ids_;
};

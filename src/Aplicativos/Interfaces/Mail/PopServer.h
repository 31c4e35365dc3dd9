#pragma once
// The task "Pop Server": one POP3 session each poll period, the first at once. The host may name
// a port ("host:port"; 110 otherwise). A poll period below kMinPollMs is taken as kMinPollMs, so
// that a setting of 0 does not make the console hammer its mail server.
//
// Stop (and the destructor) abort the session under way, so that a stop never waits for a
// silent server's time-outs. A session that reaches its deadline (MailTimings) is closed with its
// line, and the next poll tries again.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Aplicativos/Interfaces/Mail/MailReceiver.h"
#include "Aplicativos/Interfaces/Mail/PopClient.h"
#include "RTOS/Task.h"

class PopServer : public Task {
public:
    static constexpr std::size_t kMaxSettingChars = 80;
    static constexpr std::uint32_t kMinPollMs = 1000;
    static constexpr std::uint32_t kMaxPollMs = 0x7FFFFFFF;

    // `mailDirectory` (ending in '/') is where attachments are saved; empty: the site's mail
    // directory.
    PopServer(MailReceiver& owner, const char* host, std::uint32_t pollMs, const char* user,
              const char* password, const std::string& mailDirectory = std::string(),
              const MailTimings& timings = {});
    ~PopServer() override;
    // The shortest poll period of the readers made from now on (kMinPollMs unless set); tests
    // lower it.
    static void SetMinPollMs(std::uint32_t ms);

    int OnQuantum() override;
    int Stop() override;

    // Sessions run so far (whatever their outcome).
    std::uint32_t Sessions() const;

private:
    MailReceiver& owner_;
    std::uint32_t pollMs_;
    std::string host_;
    std::uint16_t port_ = PopClient::PORT_POP3;
    bool hostValid_ = false;
    std::string user_;
    std::string password_;
    std::string mailDirectory_;
    const MailTimings timings_;
    mutable std::mutex clientMutex_;
    PopClient* client_ = nullptr;  // the session under way, owned by OnQuantum
    bool stopping_ = false;
    std::uint32_t sessions_ = 0;
};

/*
 * Runs one POP3 session per quantum with the settings fixed in the constructor. OnQuantum builds a
 * fresh PopClient and publishes it in client_ under clientMutex_, so that Stop can abort it. It
 * then runs the dialogue, clears client_ and counts the session before the client is destroyed,
 * and returns the poll period as the wait before the next quantum. Stop sets stopping_ under the
 * same lock, so a quantum that takes the lock after it starts no session.
 */
#include "Aplicativos/Interfaces/Mail/PopServer.h"

#include <atomic>

#include "Aplicativos/Interfaces/Mail/MailAddress.h"
#include "RTOS/DebugPrint.h"
#include "Util/SiteGlobals.h"

namespace {

// Read only in the constructor, so SetMinPollMs changes only the servers built afterwards.
std::atomic<std::uint32_t> g_minPollMs{PopServer::kMinPollMs};

// A null text is taken as empty; a longer one is cut to maxChars characters.
std::string Bounded(const char* text, std::size_t maxChars) {
    std::string out = text != nullptr ? text : "";
    if (out.size() > maxChars) out.resize(maxChars);
    return out;
}

}  // namespace

// The poll period is clamped to the floor and kMaxPollMs; with the default floor, a pollMs of 0
// becomes 1000.
PopServer::PopServer(MailReceiver& owner, const char* host, std::uint32_t pollMs, const char* user,
                     const char* password, const std::string& mailDirectory,
                     const MailTimings& timings)
    : Task("Pop Server", 0, false, 512, 512),
      owner_(owner),
      pollMs_(pollMs < g_minPollMs.load() ? g_minPollMs.load()
                                          : (pollMs > kMaxPollMs ? kMaxPollMs : pollMs)),
      user_(Bounded(user, kMaxSettingChars)),
      password_(Bounded(password, kMaxSettingChars)),
      mailDirectory_(mailDirectory.empty() ? SiteGlobals::MailLogDirectory() : mailDirectory),
      timings_(timings) {
    // When the host cannot be split, every quantum returns kEnd at once and no session is tried.
    hostValid_ = MailAddress::SplitHostPort(Bounded(host, kMaxSettingChars), PopClient::PORT_POP3,
                                            host_, port_);
    if (!hostValid_) TracerPrintf("<Mail>:servidor POP3 inválido");
}

void PopServer::SetMinPollMs(std::uint32_t ms) {
    g_minPollMs.store(ms);
}

PopServer::~PopServer() {
    Stop();
}

int PopServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        stopping_ = true;
        if (client_ != nullptr) client_->Abort();
    }
    return Task::Stop();
}

std::uint32_t PopServer::Sessions() const {
    std::lock_guard<std::mutex> guard(clientMutex_);
    return sessions_;
}

// The client is built before the lock is taken, so Stop never waits on its construction.
int PopServer::OnQuantum() {
    if (!hostValid_) return kEnd;
    auto client = std::make_unique<PopClient>(owner_, host_.c_str(), port_, user_.c_str(),
                                              password_.c_str(), mailDirectory_, timings_);
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        if (stopping_) return kEnd;
        client_ = client.get();
    }
    // A client that fails to Start runs no dialogue, but it still counts as a session below.
    if (client->Start()) client->RunDialogue();
    {
        std::lock_guard<std::mutex> guard(clientMutex_);
        client_ = nullptr;
        ++sessions_;
    }
    // Destroyed only after client_ is cleared, so Stop never aborts a freed client.
    client.reset();
    return static_cast<int>(pollMs_);
}

/*
 * Serves one SNMP peer. Each admitted message becomes a Get, GetNext or Set process, and processes
 * still waiting for memory blocks stay in processes_ with their own timeout timer. readsOut_
 * counts block reads in flight so requests can share them, and recent_ caches a good answer for
 * kBlockReuseMs; a write marks in-flight reads unjoinable and drops the cached block. The client's
 * own objects (login, trap port, a third value) and session state sit behind sessionLock_. Traps
 * go to the peer once it has sent a message, or when it is a destination.
 */
#include "Aplicativos/Interfaces/Snmp/SnmpClient.h"

#include <algorithm>

#include "Aplicativos/Interfaces/Csta/Ber/BER_Error.h"
#include "Aplicativos/Interfaces/Snmp/GetNextRequest.h"
#include "Aplicativos/Interfaces/Snmp/GetRequest.h"
#include "Aplicativos/Interfaces/Snmp/Mib.h"
#include "Aplicativos/Interfaces/Snmp/SetRequest.h"
#include "Aplicativos/Interfaces/Snmp/SnmpServer.h"
#include "Aplicativos/Interfaces/Snmp/SnmpTrap.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/FileSystem.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "Util/LogLimiter.h"
#include "Util/Trace.h"

namespace {

constexpr const char* kTraceHeader = "SNMP";
constexpr const char* kTraceKind = "SMNP";
constexpr char kMask = '*';

}  // namespace

SnmpClient::SnmpClient(std::uint16_t id, SnmpServer& server, Bridge* host,
                       const std::string& address, std::uint16_t trapPort,
                       std::uint32_t idleTimeoutMs)
    : AplicacaoConectadaPabx(id, host),
      server_(server),
      address_(address),
      trapPort_(trapPort),
      idleTimeoutMs_(idleTimeoutMs),
      lastHeard_(Clock::Tick()),
      destination_(idleTimeoutMs == UdpClient::kNoIdleTimeout) {
    SetTrapListener(true);
    // Only clients that can time out run the periodic idle check.
    if (idleTimeoutMs_ != UdpClient::kNoIdleTimeout) idleTimer_ = StartTimer(kIdleCheckMs);
}

SnmpClient::~SnmpClient() {
    if (idleTimer_.load() != 0xFFFF) StopTimer(idleTimer_.load());
    std::vector<std::unique_ptr<SnmpProcess>> pending;
    {
        std::lock_guard<std::mutex> guard(processLock_);
        // Taken out under the lock so their timers can be stopped and they can be destroyed
        // without holding processLock_.
        pending.swap(processes_);
    }
    for (auto& p : pending)
        StopTimer(p->TimerId());
    pending.clear();  // each one that has not answered sends genErr
    // Held while the trace is dropped, since Dump uses trace_ under the same lock.
    std::lock_guard<std::mutex> guard(traceLock_);
    trace_.reset();
}

void SnmpClient::MakeDestination(std::uint16_t port) {
    trapPort_.store(port);
    destination_.store(true);
}

bool SnmpClient::SessionOpen() const {
    std::lock_guard<std::mutex> guard(sessionLock_);
    return sessionOpen_;
}

std::size_t SnmpClient::PendingProcesses() {
    std::lock_guard<std::mutex> guard(processLock_);
    return processes_.size();
}

void SnmpClient::SetTrace(std::uint16_t flag) {
    std::lock_guard<std::mutex> guard(traceLock_);
    trace_.reset();
    // The old trace is always closed first, and a zero flag leaves tracing off. tracing_ mirrors
    // trace_ so callers can test it without the lock.
    if (flag != 0) trace_ = std::make_unique<Trace>(kTraceHeader, address_.c_str(), kTraceKind);
    tracing_.store(trace_ != nullptr);
}

// The octets go to the trace with every secret they carry (the community, a login's password)
// overwritten, so that no trace file holds one.
void SnmpClient::Dump(char direction, const std::uint8_t* bytes, std::uint32_t n,
                      const std::vector<std::string>& secrets) {
    std::lock_guard<std::mutex> guard(traceLock_);
    if (trace_ == nullptr) return;
    std::string copy(reinterpret_cast<const char*>(bytes), n);
    for (const std::string& s : secrets) {
        // An empty secret would match at every position, so it is passed over.
        if (s.empty()) continue;
        // Each match is overwritten with the same number of '*' before the next search, so the
        // dump keeps its length.
        for (std::size_t at = copy.find(s); at != std::string::npos; at = copy.find(s, at + 1))
            std::fill(copy.begin() + static_cast<std::ptrdiff_t>(at),
                      copy.begin() + static_cast<std::ptrdiff_t>(at + s.size()), kMask);
    }
    trace_->Dump(direction, reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size());
}

void SnmpClient::OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                               std::uint16_t peerPort) {
    // Refreshed before admission, so even a message the server refuses keeps the peer from idling
    // out.
    lastHeard_.store(Clock::Tick());
    std::unique_ptr<SnmpMessage> message = server_.Admit(address_, contents, length);
    if (message == nullptr) return;
    message->replyPort = peerPort;
    if (tracing_.load()) Dump('I', contents, length, Secrets(*message));
    const std::string community = message->community.Octets();
    bool session;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        // Recording that the peer has spoken lets traps reach it with the community of its latest
        // message.
        accepted_ = true;
        community_ = community;
        // A session counts only for messages carrying the community the login was made with.
        session = sessionOpen_ && sessionCommunity_ == community;
    }
    // A message without bindings is answered genErr and starts no process.
    if (message->pdu.bindings.Head() == nullptr) {
        SendResponse(*message, SnmpPdu::kGenErr);
        return;
    }
    StartProcess(std::move(message), session);
}

std::int32_t SnmpClient::LocalGet(const std::string& oid, bool session, SnmpObjectSyntax& value) {
    // Oids other than the client's three are noSuchName. The login object cannot be read, and the
    // others need an open session; both cases give genErr.
    if (oid != kLoginOid && oid != kTrapPortOid && oid != kValue3Oid) return SnmpPdu::kNoSuchName;
    if (!session || oid == kLoginOid) return SnmpPdu::kGenErr;
    if (oid == kTrapPortOid) {
        value.SetInteger(trapPort_.load());
    } else {
        std::lock_guard<std::mutex> guard(sessionLock_);
        value.SetInteger(value3_);
    }
    return SnmpPdu::kNoError;
}

std::int32_t SnmpClient::LocalSetCheck(const std::string& oid, bool session,
                                       const std::string& community,
                                       const SnmpObjectSyntax& value) {
    if (oid == kLoginOid) {
        // A login needs a text value that the server accepts for this community. Any other value
        // closes an open session and reports the refusal.
        if (value.HasText() && server_.CheckAccount(community, value.Octets()))
            return SnmpPdu::kNoError;
        {
            std::lock_guard<std::mutex> guard(sessionLock_);
            sessionOpen_ = false;
            sessionCommunity_.clear();
        }
        server_.LoginRefused(address_);
        return SnmpPdu::kBadValue;
    }
    if (oid != kTrapPortOid && oid != kValue3Oid) return SnmpPdu::kNoSuchName;
    if (!session) return SnmpPdu::kGenErr;
    std::int32_t v = 0;
    if (!value.GetInteger(v)) return SnmpPdu::kBadValue;
    // The trap port must fit 16 bits, e.g. 70000 is badValue; the third value takes any integer
    // GetInteger yields.
    if (oid == kTrapPortOid && (v < 0 || v > 0xFFFF)) return SnmpPdu::kBadValue;
    return SnmpPdu::kNoError;
}

void SnmpClient::LocalSetApply(const std::string& oid, const std::string& community,
                               const SnmpObjectSyntax& value) {
    if (oid == kLoginOid) {
        {
            std::lock_guard<std::mutex> guard(sessionLock_);
            // The session is tied to the community the login arrived with.
            sessionOpen_ = true;
            sessionCommunity_ = community;
        }
        server_.LoginAccepted(address_);
        server_.OnSessionOpened();
        return;
    }
    // SetRequest applies a value only after LocalSetCheck accepted it, which is why GetInteger's
    // result is not tested here.
    std::int32_t v = 0;
    value.GetInteger(v);
    if (oid == kTrapPortOid) {
        trapPort_.store(static_cast<std::uint16_t>(v));
    } else {
        std::lock_guard<std::mutex> guard(sessionLock_);
        value3_ = v;
    }
}

std::shared_ptr<const Mib> SnmpClient::BlockModule(std::uint16_t app, std::uint16_t block) {
    return server_.Mibs().BlockModule(server_.MibDirectory(), app, block);
}

std::shared_ptr<const std::vector<MibCache::Block>> SnmpClient::BlockModules() {
    return server_.Mibs().BlockModules(server_.MibDirectory());
}

bool SnmpClient::StartProcess(std::unique_ptr<SnmpMessage> message, bool session) {
    std::unique_ptr<SnmpProcess> process;
    switch (message->pdu.Type()) {
        case SnmpPdu::kGetRequest:
            process = std::make_unique<GetRequest>(*this, std::move(message), session);
            break;
        case SnmpPdu::kGetNextRequest:
            process = std::make_unique<GetNextRequest>(*this, std::move(message), session);
            break;
        case SnmpPdu::kSetRequest:
            process = std::make_unique<SetRequest>(*this, std::move(message), session);
            break;
        default:
            SendResponse(*message, SnmpPdu::kGenErr);
            return false;
    }
    std::lock_guard<std::mutex> guard(processLock_);
    // Start runs with processLock_ held, as the block-request methods below expect.
    if (process->Start() == SnmpProcess::kFinished) return false;
    // A request answered at once is never refused; one more waiting than the most is genErr.
    if (processes_.size() >= kMaxPendingProcesses) {
        process.reset();  // answers genErr
        return false;
    }
    SnmpProcess* p = process.get();
    processes_.push_back(std::move(process));
    // OnTimer finds the process to expire by this timer id.
    p->SetTimerId(StartTimer(SnmpProcess::TimeoutMs()));
    return true;
}

void SnmpClient::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                     const std::uint16_t* data, std::uint16_t words,
                                     std::uint16_t status) {
    // Declared before the guard, so answered processes are destroyed after processLock_ is
    // released.
    std::vector<std::unique_ptr<SnmpProcess>> done;
    std::lock_guard<std::mutex> guard(processLock_);
    // One read out: every request waiting for the block takes its answer.
    bool all = true;
    bool current = true;  // no write has left since the read
    const auto out = readsOut_.find({app, bloco});
    if (out != readsOut_.end()) {
        // With a single read out, every waiting process may take the answer. With several, the
        // loop stops at the first process that takes it.
        all = out->second.out <= 1;
        current = out->second.joinable;
        if (--out->second.out <= 0) readsOut_.erase(out);
    }
    // Cached only when no write left since the read. For read, then write, then answer, joinable
    // is false and recent_ is not updated.
    if (status == Status::STATUS_OK && current)
        recent_[{app, bloco}] = Recent{
            Clock::Tick(), std::vector<std::uint16_t>(data, data + (data == nullptr ? 0 : words))};
    for (auto it = processes_.begin(); it != processes_.end();) {
        if (!(*it)->OfferReadAnswer(app, bloco, data, words, status)) {
            ++it;
            continue;
        }
        // A process that took this block but still waits for others stays in the list with its
        // timer running.
        if ((*it)->Answered()) {
            StopTimer((*it)->TimerId());
            done.push_back(std::move(*it));
            it = processes_.erase(it);
        } else {
            ++it;
        }
        if (!all) break;
    }
}

void SnmpClient::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    if (timerId == idleTimer_.load()) {
        const bool idle = Clock::ElapsedSince(lastHeard_.load()) >= idleTimeoutMs_;
        // idleReported_ keeps the same silence from asking for a second disconnect; destinations
        // never idle out.
        if (idle && !idleReported_ && !destination_.load()) {
            // A peer silent that long leaves: its id and its thread are given back.
            idleReported_ = true;
            SendIoCtrlValue(server_.GetId(), IoCtrl::IOCTRL_DISCONNECT, GetId());
        }
        return;
    }
    std::unique_ptr<SnmpProcess> expired;
    {
        std::lock_guard<std::mutex> guard(processLock_);
        // The process owning this timer is removed under the lock; a timer matching none is still
        // stopped.
        for (auto it = processes_.begin(); it != processes_.end(); ++it) {
            if ((*it)->TimerId() == timerId) {
                expired = std::move(*it);
                processes_.erase(it);
                break;
            }
        }
        StopTimer(timerId);
        expired.reset();  // genErr when it had not answered
    }
}

// These three under the process lock: a process asks while it runs.
bool SnmpClient::RequestBlockRead(std::uint16_t app, std::uint16_t block) {
    ReadsOut& r = readsOut_[{app, block}];
    // A read is fresh while one is out and was sent less than the process timeout ago. With a 5000
    // ms timeout, a joinable read sent 1000 ms ago is joined rather than sent again.
    const bool fresh = r.out > 0 && Clock::ElapsedSince(r.sentTick) < SnmpProcess::TimeoutMs();
    if (fresh && r.joinable) return true;
    if (RequestReadMemoria(app, block) == 0) {
        // A failed send removes an entry that operator[] just created, so no empty counter
        // remains.
        if (r.out <= 0) readsOut_.erase({app, block});
        return false;
    }
    // A stale read is forgotten and the count restarts at one for this send.
    if (!fresh) r.out = 0;  // an older read is given up
    ++r.out;
    r.sentTick = Clock::Tick();
    r.joinable = true;
    return true;
}

bool SnmpClient::RecentBlock(std::uint16_t app, std::uint16_t block,
                             std::vector<std::uint16_t>& data) {
    const auto it = recent_.find({app, block});
    if (it == recent_.end()) return false;
    // An expired cached block is dropped by the lookup that finds it.
    if (Clock::ElapsedSince(it->second.tick) >= kBlockReuseMs) {
        recent_.erase(it);
        return false;
    }
    data = it->second.data;
    return true;
}

bool SnmpClient::RequestBlockWrite(std::uint16_t app, std::uint16_t block,
                                   const std::uint16_t* data, std::uint16_t words) {
    // A read that left before the write may not carry what it writes, nor what was read before.
    const auto out = readsOut_.find({app, block});
    if (out != readsOut_.end()) out->second.joinable = false;
    recent_.erase({app, block});
    return RequestWriteMemoria(app, block, data, words) != 0;
}

void SnmpClient::SendResponse(SnmpMessage& message, std::int32_t status) {
    message.pdu.SetType(SnmpPdu::kGetResponse);
    message.pdu.errorStatus.Set(status);
    std::uint32_t n = 0;
    const std::uint8_t* bytes = nullptr;
    // An encoding failure is logged and no answer is sent.
    try {
        bytes = message.Encode(n);
    } catch (const BER_Error& e) {
        DebugPrintf("SNMP: resposta para %s não codificada (%s)\n", address_.c_str(),
                    BER_Error::Describe(e.code));
        return;
    }
    // The answer goes to the port the request came from.
    server_.Udp().SendTo(bytes, n, address_.c_str(), message.replyPort);
    if (tracing_.load()) Dump('O', bytes, n, Secrets(message));
}

// The community and a login's password.
std::vector<std::string> SnmpClient::Secrets(const SnmpMessage& message) {
    std::vector<std::string> secrets = {message.community.Octets()};
    for (const SnmpVarBind* b = message.pdu.bindings.Head(); b != nullptr; b = b->next.get()) {
        // Only a login binding with a text value adds a secret; the community is always first.
        if (std::string(b->name.Text()) == kLoginOid && b->value.HasText())
            secrets.push_back(b->value.Octets());
    }
    return secrets;
}

void SnmpClient::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                        std::uint16_t words) {
    SendTrapTo(origin, code, data, words);
}

void SnmpClient::SendTrapTo(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                            std::uint16_t words) {
    bool accepted = false;
    std::string community;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        accepted = accepted_;
        community = community_;
    }
    // Until the peer has sent a message, a destination receives traps with the server's trap
    // community.
    if (!accepted && !destination_.load()) return;
    if (!accepted) community = server_.TrapCommunity();
    const std::string enterprise = SnmpTrap::EnterpriseOf(origin, code);
    const std::string directory = server_.MibTrapDirectory();
    // No trap is sent when the enterprise has no MIB file. If the file exists but the module does
    // not load, the trap goes without its extra bindings.
    if (!platform::FileSystem::Exists(Mib::FileName(directory, enterprise))) return;
    const std::shared_ptr<const Mib> mib = server_.Mibs().Module(directory, enterprise);
    SnmpTrap trap(community.c_str(), origin, code, data, words);
    if (mib != nullptr) mib->BuildTrapBindings(trap.pdu.bindings, data, words);
    const std::vector<std::uint8_t> octets = trap.Octets();
    // An empty encoding sends nothing.
    if (octets.empty()) return;
    server_.SendTrapOctets(octets, address_, trapPort_.load());
    // Dump returns at once when tracing is off; the community used is masked.
    Dump('O', octets.data(), static_cast<std::uint32_t>(octets.size()), {community});
}

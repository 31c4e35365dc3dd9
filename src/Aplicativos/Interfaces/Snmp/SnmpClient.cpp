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

bool StartsWith(const std::string& text, const char* prefix) {
    const std::string p = prefix;
    return text.size() >= p.size() && text.compare(0, p.size(), p) == 0 &&
           (text.size() == p.size() || text[p.size()] == '.');
}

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
    if (idleTimeoutMs_ != UdpClient::kNoIdleTimeout) idleTimer_ = StartTimer(kIdleCheckMs);
}

SnmpClient::~SnmpClient() {
    if (idleTimer_.load() != 0xFFFF) StopTimer(idleTimer_.load());
    std::vector<std::unique_ptr<SnmpProcess>> pending;
    {
        std::lock_guard<std::mutex> guard(processLock_);
        pending.swap(processes_);
    }
    for (auto& p : pending)
        StopTimer(p->TimerId());
    pending.clear();  // each one that has not answered sends genErr
    std::lock_guard<std::mutex> guard(traceLock_);
    trace_.reset();
}

void SnmpClient::MakeDestination(std::uint16_t port) {
    trapPort_.store(port);
    destination_.store(true);
}

std::string SnmpClient::MibDirectory() const {
    return server_.MibDirectory();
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
        if (s.empty()) continue;
        for (std::size_t at = copy.find(s); at != std::string::npos; at = copy.find(s, at + 1))
            std::fill(copy.begin() + static_cast<std::ptrdiff_t>(at),
                      copy.begin() + static_cast<std::ptrdiff_t>(at + s.size()), kMask);
    }
    trace_->Dump(direction, reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size());
}

void SnmpClient::OnSnmpMessage(const std::uint8_t* contents, std::uint32_t length,
                               std::uint16_t peerPort) {
    lastHeard_.store(Clock::Tick());
    if (server_.HeldOff(address_)) return;
    std::uint16_t error = 0;
    std::unique_ptr<SnmpMessage> message = SnmpMessage::FromContents(contents, length, &error);
    if (message == nullptr) {
        RepeatableLogLine(LogLevel::Notice, "SNMP: mensagem de %s recusada (%s)", address_.c_str(),
                          BER_Error::Describe(error));
        return;
    }
    message->replyPort = peerPort;
    const std::string community = message->community.Octets();
    const SnmpVarBind* head = message->pdu.bindings.Head();
    if (tracing_.load()) Dump('I', contents, length, Secrets(*message));

    const std::uint32_t type = message->pdu.Type();
    if (type != SnmpPdu::kGetRequest && type != SnmpPdu::kGetNextRequest &&
        type != SnmpPdu::kSetRequest) {
        DebugPrintf("SNMP: PDU tipo %u de %s ignorada\n", type, address_.c_str());
        return;
    }
    if (!server_.FindAccount(community)) {
        server_.CommunityRefused(address_, community);
        return;
    }
    server_.CommunityAccepted(address_);
    bool session;
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        accepted_ = true;
        community_ = community;
        session = sessionOpen_ && sessionCommunity_ == community;
    }
    if (head == nullptr) {
        SendResponse(*message, SnmpPdu::kGenErr);
        return;
    }
    const std::string oid = head->name.Text();
    if (StartsWith(oid, kEnterprise)) {
        if (StartsWith(oid, kLocalPrefix)) {
            const std::int32_t status = LocalRequest(*message, oid, session);
            SendResponse(*message, status);
            return;
        }
        if (!session) {
            SendResponse(*message, SnmpPdu::kGenErr);
            return;
        }
        StartProcess(message, oid.substr(std::string(kEnterprise).size()));
        return;
    }
    if (StartsWith(oid, kSystemPrefix)) {
        const std::int32_t status =
            SystemGroupRequest(*message, oid.substr(std::string(kSystemPrefix).size()));
        SendResponse(*message, status);
        return;
    }
    SendResponse(*message, SnmpPdu::kGenErr);
}

std::int32_t SnmpClient::LocalRequest(SnmpMessage& message, const std::string& oid, bool session) {
    SnmpVarBind* binding = message.pdu.bindings.Head();
    const bool login = oid == kLoginOid;
    if (!login && oid != kTrapPortOid && oid != kValue3Oid) return SnmpPdu::kNoSuchName;
    switch (message.pdu.Type()) {
        case SnmpPdu::kGetRequest:
            if (!session || login) return SnmpPdu::kGenErr;
            if (oid == kTrapPortOid) {
                binding->value.SetInteger(trapPort_.load());
            } else {
                std::lock_guard<std::mutex> guard(sessionLock_);
                binding->value.SetInteger(value3_);
            }
            return SnmpPdu::kNoError;
        case SnmpPdu::kSetRequest: {
            if (login) {
                const std::string community = message.community.Octets();
                const bool ok = binding->value.HasText() &&
                                server_.CheckAccount(community, binding->value.Octets());
                {
                    std::lock_guard<std::mutex> guard(sessionLock_);
                    sessionOpen_ = ok;
                    sessionCommunity_ = ok ? community : std::string();
                }
                if (!ok) {
                    server_.LoginRefused(address_);
                    return SnmpPdu::kBadValue;
                }
                server_.LoginAccepted(address_);
                server_.OnSessionOpened();
                return SnmpPdu::kNoError;
            }
            if (!session) return SnmpPdu::kGenErr;
            std::int32_t value = 0;
            if (!binding->value.GetInteger(value)) return SnmpPdu::kBadValue;
            if (oid == kTrapPortOid) {
                if (value < 0 || value > 0xFFFF) return SnmpPdu::kBadValue;
                trapPort_.store(static_cast<std::uint16_t>(value));
            } else {
                std::lock_guard<std::mutex> guard(sessionLock_);
                value3_ = value;
            }
            return SnmpPdu::kNoError;
        }
        default:
            return SnmpPdu::kGenErr;
    }
}

std::int32_t SnmpClient::SystemGroupRequest(SnmpMessage& message, const std::string& rest) {
    if (message.pdu.Type() != SnmpPdu::kGetRequest) return SnmpPdu::kGenErr;
    if (rest == ".2") return SnmpPdu::kGenErr;
    message.pdu.bindings.Head()->value.SetString(kLoginOid);
    return SnmpPdu::kNoError;
}

bool SnmpClient::StartProcess(std::unique_ptr<SnmpMessage>& message, const std::string& rest) {
    std::unique_ptr<SnmpProcess> process;
    switch (message->pdu.Type()) {
        case SnmpPdu::kGetRequest:
            process = std::make_unique<GetRequest>(*this, std::move(message), rest);
            break;
        case SnmpPdu::kGetNextRequest:
            process = std::make_unique<GetNextRequest>(*this, std::move(message), rest);
            break;
        case SnmpPdu::kSetRequest:
            process = std::make_unique<SetRequest>(*this, std::move(message), rest);
            break;
        default:
            SendResponse(*message, SnmpPdu::kGenErr);
            return false;
    }
    std::lock_guard<std::mutex> guard(processLock_);
    if (processes_.size() >= kMaxPendingProcesses) {
        process.reset();  // answers genErr
        return false;
    }
    SnmpProcess* p = process.get();
    processes_.push_back(std::move(process));
    if (p->Start() == SnmpProcess::kFinished) {
        processes_.pop_back();
        return false;
    }
    p->SetTimerId(StartTimer(SnmpProcess::kTimeoutMs));
    return true;
}

void SnmpClient::OnReadMemoriaAnswer(std::uint16_t app, std::uint16_t bloco,
                                     const std::uint16_t* data, std::uint16_t words,
                                     std::uint16_t status) {
    std::unique_ptr<SnmpProcess> done;
    {
        std::lock_guard<std::mutex> guard(processLock_);
        for (auto it = processes_.begin(); it != processes_.end(); ++it) {
            if (!(*it)->OfferReadAnswer(app, bloco, data, words, status)) continue;
            if ((*it)->Answered()) {
                StopTimer((*it)->TimerId());
                done = std::move(*it);
                processes_.erase(it);
            }
            break;
        }
    }
}

void SnmpClient::OnTimer(std::uint16_t /*code*/, std::uint16_t timerId) {
    if (timerId == idleTimer_.load()) {
        const bool idle = Clock::ElapsedSince(lastHeard_.load()) >= idleTimeoutMs_;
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

bool SnmpClient::RequestBlockRead(std::uint16_t app, std::uint16_t block) {
    return RequestReadMemoria(app, block) != 0;
}

bool SnmpClient::RequestBlockWrite(std::uint16_t app, std::uint16_t block,
                                   const std::uint16_t* data, std::uint16_t words) {
    return RequestWriteMemoria(app, block, data, words) != 0;
}

void SnmpClient::SendResponse(SnmpMessage& message, std::int32_t status) {
    message.pdu.SetType(SnmpPdu::kGetResponse);
    message.pdu.errorStatus.Set(status);
    std::uint32_t n = 0;
    const std::uint8_t* bytes = nullptr;
    try {
        bytes = message.Encode(n);
    } catch (const BER_Error& e) {
        DebugPrintf("SNMP: resposta para %s não codificada (%s)\n", address_.c_str(),
                    BER_Error::Describe(e.code));
        return;
    }
    server_.Udp().SendTo(bytes, n, address_.c_str(), message.replyPort);
    if (tracing_.load()) Dump('O', bytes, n, Secrets(message));
}

// The community and a login's password.
std::vector<std::string> SnmpClient::Secrets(const SnmpMessage& message) {
    std::vector<std::string> secrets = {message.community.Octets()};
    const SnmpVarBind* head = message.pdu.bindings.Head();
    if (head != nullptr && std::string(head->name.Text()) == kLoginOid && head->value.HasText())
        secrets.push_back(head->value.Octets());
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
    if (!accepted && !destination_.load()) return;
    if (!accepted) community = server_.TrapCommunity();
    const std::string enterprise = SnmpTrap::EnterpriseOf(origin, code);
    const std::string directory = server_.MibTrapDirectory();
    if (!platform::FileSystem::Exists(Mib::FileName(directory, enterprise))) return;
    Mib mib(enterprise);
    const bool loaded = mib.Load(directory);
    SnmpTrap trap(community.c_str(), origin, code, data, words);
    if (loaded) mib.BuildTrapBindings(trap.pdu.bindings, data, words);
    std::uint32_t n = 0;
    const std::uint8_t* bytes = nullptr;
    try {
        bytes = trap.Encode(n);
    } catch (const BER_Error&) {
        return;
    }
    server_.Udp().SendTo(bytes, n, address_.c_str(), trapPort_.load());
    Dump('O', bytes, n, {community});
}

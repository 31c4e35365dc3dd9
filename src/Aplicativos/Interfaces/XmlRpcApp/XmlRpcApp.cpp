/*
 * Runs the console's XML-RPC server on its own task and turns each call into block reads or writes
 * sent to the application that owns the setting. The task's Step creates the method table, binds
 * the port (retrying until a deadline, then stopping the console) and serves callers; OnStart lets
 * it begin and the destructor ends it through stopRequested_. Each solicited call takes a sender,
 * binds a fresh request list, publishes it as current_ under listLock_ so a shutdown can abort the
 * wait, and releases the sender afterwards. Setting operations answer 1 done, 0 refused, or
 * kNoAnswer.
 */
#include "Aplicativos/Interfaces/XmlRpcApp/XmlRpcApp.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Aplicativos/Interfaces/XmlRpcApp/CSolicitedProgsControl.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcMethods/RpcMethodTable.h"
#include "Aplicativos/Interfaces/XmlRpcApp/RpcSettingBlocks.h"
#include "Aplicativos/Interfaces/XmlRpcApp/SolicitedReply.h"
#include "Drivers/Io/PonteServerStatus.h"
#include "MiddleWare/Bridge.h"
#include "MiddleWare/ControleDeId.h"
#include "MiddleWare/Mensagens.h"
#include "MiddleWare/Vocabulario.h"
#include "Platform/SerialPort.h"
#include "Platform/Socket.h"
#include "RTOS/Clock.h"
#include "RTOS/DebugPrint.h"
#include "RTOS/KernelState.h"
#include "Util/KernelControl.h"
#include "Util/LogLimiter.h"
#include "Util/SiteGlobals.h"
#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

using namespace ParamKey;

// The task: name, priority, made paused, sizes.
constexpr const char* kTaskName = "XmlRpcApp";
constexpr int kTaskPriority = 0;
constexpr int kTaskSize = 512;

// The blocks of the link settings, in the order they are read.
const std::vector<std::uint16_t> kEthernetKeys = {PARAM_IP_PORTA, PARAM_TRACE, PARAM_TRACE_HDLC,
                                                  PARAM_SERVER_ENABLED};
// These are the same switches in the same order as kEthernetKeys; only the first block differs,
// the serial port block taking the place of the TCP link block.
const std::vector<std::uint16_t> kSerialKeys = {PARAM_COM_PORT, PARAM_TRACE, PARAM_TRACE_HDLC,
                                                PARAM_SERVER_ENABLED};

// What a read gave: its contents when it was answered with status 1 and data, else nothing.
std::vector<std::uint16_t> Contents(const std::vector<SolicitedProg>& answers, std::uint16_t key) {
    // Only the first answer with the key decides. An unanswered request, another status, or a key
    // never requested all give an empty block.
    for (const SolicitedProg& r : answers) {
        if (r.key == key) {
            return r.done && r.result == Status::STATUS_OK ? r.data : std::vector<std::uint16_t>{};
        }
    }
    return {};
}

// Because Contents gives an empty block for a failed read, such a setting answers 0 rather than a
// fault.
int FirstWord(const std::vector<std::uint16_t>& block) {
    return block.empty() ? 0 : block[0];
}

// A caller's text as a refusal line shows it: its first kShownChars characters, each control
// character as '?'.
constexpr std::size_t kShownChars = 60;
// For example "ab\ncd" shows as "ab?cd", and a 70-character text shows as its first 60 characters
// followed by "...".
std::string ShownText(const std::string& text) {
    std::string shown = text.substr(0, kShownChars);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // The C0 controls, DEL and the range 0x80..0x9F are masked; bytes from 0xA0 up pass
        // unchanged.
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) c = '?';
    }
    if (text.size() > kShownChars) shown += "...";
    return shown;
}

}  // namespace

// ---- the server's task ----

XmlRpcApp::ServerTask::ServerTask(XmlRpcApp& app)
    : Task(kTaskName, kTaskPriority, true, kTaskSize, kTaskSize), app_(app) {}

XmlRpcApp::ServerTask::~ServerTask() {
    Stop();
}

// Each quantum is one Step, and its return value (kEnd, kForever, kYieldToo or the bind retry
// pause) tells the task what to do next.
int XmlRpcApp::ServerTask::OnQuantum() {
    return app_.Step();
}

// ---- life ----

XmlRpcApp::XmlRpcApp(std::uint16_t id)
    : AplicacaoConectadaPabx(id, nullptr), task_(std::make_unique<ServerTask>(*this)) {
    // Instance() hands this pointer to the method objects, and the shown ones answer false while
    // it is null.
    instance_.store(this);
}

void XmlRpcApp::AttachTo(Bridge& host) {
    SetHost(&host);
    SetTrapListener(true);
    // The base could not ask for the exchange's routing while it had no host.
    SendIoCtrlValue(ObjectId::APP_PONTE_STATUS, IoCtrl::IOCTRL_APP_REGISTER, GetId());
    // The task starts here, but Step returns kForever until OnStart sets startAsked_.
    task_->Start();
    RegisterStartup(kStartTimeoutMs, kStartRetryMs, kStartDelayMs);
}

XmlRpcApp::~XmlRpcApp() {
    // Ends the periodic link report that OnStart started.
    KernelControl::RepeatLinkStatus(0);
    // stopRequested_ is set before the interrupt, so a task coming back from server_.work sees it
    // and neither sleeps nor serves again.
    stopRequested_.store(true);
    server_.interrupt();
    {
        // A call waiting for answers gives up now.
        std::lock_guard<std::mutex> lock(listLock_);
        if (current_ != nullptr) current_->Abort();
    }
    task_->Stop();
    // The task closes the server when it sees the request; when it never ran, it is done here.
    server_.shutdown();
    listening_.store(false);
    {
        std::lock_guard<std::mutex> lock(listLock_);
        current_ = nullptr;
    }
    // The task has ended: no call uses a sender any more.
    for (const auto& r : replies_) {
        const std::uint16_t id = r->GetId();
        // Each sender is detached before its id goes back to the pool; clear() then deletes them.
        r->SetHost(nullptr);
        ControleDeId::FreeId(id);
    }
    replies_.clear();
    methods_.clear();
    XmlRpcApp* self = this;
    // compare_exchange clears the instance only while it is still this object, so a newer
    // XmlRpcApp that stored itself stays in place.
    instance_.compare_exchange_strong(self, nullptr);
    const std::uint16_t gone = Trap::STATE_GONE;
    // With a host the gone-state trap goes out through it; with neither a host nor a running
    // kernel, no trap is sent.
    if (GetHost() != nullptr) {
        SendTrapValue(Trap::TRAP_STATE, gone);
    } else if (KernelState::IsRunning()) {
        // Detached by its owner already: the trap goes straight into the pool.
        Mensagens::Send(nullptr, GetId(), ObjectId::APP_BROADCAST, MSG_TRAP, Trap::TRAP_STATE,
                        &gone, 1);
    }
    task_.reset();
}

void XmlRpcApp::OnStart() {
    AplicacaoConectadaPabx::OnStart();
    // The server is made and bound on its own task, which also serves it.
    startAsked_.store(true);
    task_->Wake();
    // The manager hears at once that the console runs, then every period; the console's
    // reporter times the period itself, so that an idle console wakes one thread for it.
    KernelControl::SetLinkStatus(IsLinkUp());
    KernelControl::RepeatLinkStatus(linkReportMs_.load());
}

int XmlRpcApp::Step() {
    // The stop path runs on the task itself: the server is closed and stopped_ is set before kEnd
    // ends the task.
    if (stopRequested_.load()) {
        server_.exit();
        server_.shutdown();
        listening_.store(false);
        stopped_.store(true);
        return Task::kEnd;
    }
    if (!startAsked_.load()) return Task::kForever;
    // serverStarted_ also becomes true when binding gives up, so StartServer runs only until it
    // binds or its deadline passes.
    if (!serverStarted_.load()) return StartServer();
    // The server sleeps until a caller comes or the stop interrupts it.
    server_.work(-1.0);
    // Back without a stop: the server had nothing to watch, or its wait failed.
    if (!stopRequested_.load()) Task::Sleep(kIdleSleepMs);
    return Task::kYieldToo;
}

int XmlRpcApp::StartServer() {
    const auto now = std::chrono::steady_clock::now();
    // Only the first try creates the methods and starts the deadline. For example, with
    // bindRetryForMs_ at 10000, tries go on for 10 s from the first one.
    if (bindTries_++ == 0) {
        CreateMethods();
        bindDeadline_ = now + std::chrono::milliseconds(bindRetryForMs_.load());
    }
    const std::uint16_t port = SiteGlobals::RpcPort();
    if (server_.bindAndListen(port, kBacklog)) {
        serverStarted_.store(true);
        boundPort_.store(server_.getPort());
        listening_.store(true);
        TracerPrintf("XmlRpcApp: servidor na porta %d", server_.getPort());
        return Task::kYieldToo;
    }
    // The socket layer keeps the failed call's error for this thread.
    const std::string error = platform::Socket::LastErrorText();
    if (now < bindDeadline_) {
        // bindTries_ has already been incremented, so 1 means the first failure: the warning is
        // logged once, not on every retry.
        if (bindTries_ == 1) {
            LogLine(LogLevel::Warning, "XmlRpcApp: porta %d em uso (%s), nova tentativa por %u s",
                    port, error.c_str(), bindRetryForMs_.load() / 1000);
        }
        // The retry pause is returned as the quantum's result in place of kYieldToo.
        return static_cast<int>(bindRetryPauseMs_.load());
    }
    // Past the deadline, serverStarted_ keeps StartServer from running again. The console is then
    // stopped through its own IOCTRL_SHUTDOWN, which OnIoCtrl accepts because the origin is this
    // application.
    serverStarted_.store(true);
    char reason[160];
    std::snprintf(reason, sizeof reason, "porta %d indispon\xEDvel (%s)", port, error.c_str());
    LogLine(LogLevel::Error, "XmlRpcApp: %s, encerrando o console", reason);
    KernelControl::SetStopReason(reason);
    StopOrvo();
    // The next Step then closes the server and ends the task.
    stopRequested_.store(true);
    return Task::kYieldToo;
}

void XmlRpcApp::CreateMethods() {
    methods_.clear();
    RpcMethodTable::Create(&server_, methods_);
}

void XmlRpcApp::StopOrvo() {
    // Sent to its own id, so OnIoCtrl takes it as coming from this application and calls
    // KernelControl::ShutDown.
    SendIoCtrl(GetId(), IoCtrl::IOCTRL_SHUTDOWN, nullptr, 0);
}

std::uint16_t XmlRpcApp::GetRpcServerPort() const {
    // With -portRpc=0 the system chose the port.
    const std::uint16_t option = SiteGlobals::RpcPort();
    // With option 5000 the answer is 5000 whether or not the server is listening; with 0 it is the
    // bound port while listening and 0 otherwise.
    return option != 0 || !listening_.load() ? option
                                             : static_cast<std::uint16_t>(boundPort_.load());
}

bool XmlRpcApp::IsLinkUp() {
    return PonteServerStatus::GetRunningServer() != PonteServerStatus::kNoServer;
}

// ---- router thread ----

void XmlRpcApp::OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                       std::uint16_t words) {
    if (code != Trap::TRAP_STATE) return;
    if (origin == ObjectId::APP_PONTE_STATUS) {
        // A bridge status trap carries its state in the first word; an empty trap counts as not
        // running.
        KernelControl::SetLinkStatus(words > 0 && data[0] == Trap::STATE_RUNNING);
    } else if (origin == ObjectId::APP_REMOTE_TRACER_SERVER) {
        // For the remote tracer's trap, the link state comes from IsLinkUp rather than from the
        // trap's data.
        KernelControl::SetLinkStatus(IsLinkUp());
    }
}

void XmlRpcApp::OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* /*data*/,
                         std::uint16_t /*words*/) {
    if (code != IoCtrl::IOCTRL_SHUTDOWN) return;
    // Only the console's own control path may stop it: this application's StopOrvo and the
    // manager tool server. Anything else (the exchange link posts its messages with the origins
    // the exchange gives) is refused.
    if (origin != GetId() && origin != ObjectId::APP_MANAGER_SERVER) {
        TracerPrintf("XmlRpcApp: IOCTRL_SHUTDOWN de %d recusado", origin);
        return;
    }
    DebugPrintf("\tOrvo::POrvo->ShutDown();\n");
    KernelControl::ShutDown();
}

// ---- solicited calls (task thread) ----

SolicitedReply* XmlRpcApp::TakeReply() {
    // An idle sender (no call bound, no late answer due) is reused first, so a new id is allocated
    // only when every sender is busy.
    for (const auto& r : replies_) {
        if (r->Idle()) return r.get();
    }
    if (replies_.size() >= kMaxReplies) {
        // Every sender waits for an answer that never came: the one released first is given up
        // (its id goes back to the pool).
        auto oldest =
            std::min_element(replies_.begin(), replies_.end(), [](const auto& a, const auto& b) {
                // The signed difference keeps the order across a tick wrap: with ReleasedAt
                // 0xFFFFFFF0 and 0x10 the difference is -32, so the first counts as older.
                return static_cast<std::int32_t>(a->ReleasedAt() - b->ReleasedAt()) < 0;
            });
        const std::uint16_t id = (*oldest)->GetId();
        TracerPrintf("XmlRpcApp: %zu respostas nunca vieram para %d", (*oldest)->Due(), id);
        replies_.erase(oldest);
        ControleDeId::FreeId(id);
    }
    const std::uint16_t id = ControleDeId::AllocId();
    // Both 0 and APP_NONE mean no id was given. ReadBlocks and WriteBlock then answer kNoAnswer.
    if (id == 0 || id == ObjectId::APP_NONE) {
        LimitedLogLine("XmlRpcApp no id", LogLevel::Warning,
                       "XmlRpcApp: sem id livre para a chamada");
        return nullptr;
    }
    auto reply = std::make_unique<SolicitedReply>(id);
    // The new sender shares this application's host, so the owners' answers can reach it.
    reply->SetHost(GetHost());
    replies_.push_back(std::move(reply));
    return replies_.back().get();
}

int XmlRpcApp::Solicit(CSolicitedProgsControl& list, SolicitedReply& reply, bool queued) {
    // The list is posted even when not every request was queued, but the wait happens only when
    // all were queued and no stop is pending.
    list.PostResps();
    const int answered = queued && !stopRequested_.load() ? list.Wait(AnswerWaitMs()) : 0;
    {
        // current_ is cleared before Release and before the caller's list leaves scope, so the
        // destructor's Abort never reaches a list that is gone.
        std::lock_guard<std::mutex> lock(listLock_);
        current_ = nullptr;
    }
    const std::size_t due = reply.Release();
    // 1 needs both a successful wait and no request left open: 4 reads with 3 answered leave due
    // at 1 and give kNoAnswer. A list not fully queued gives 0 without waiting.
    if (answered != 0 && due == 0) return 1;
    return queued ? kNoAnswer : 0;
}

int XmlRpcApp::ReadBlocks(std::uint16_t app, const std::vector<std::uint16_t>& keys,
                          std::vector<SolicitedProg>& out) {
    out.clear();
    // A request to an application that does not exist would go unanswered.
    if (!Mensagens::IsHeld(app)) return 0;
    SolicitedReply* reply = TakeReply();
    if (reply == nullptr) return kNoAnswer;
    CSolicitedProgsControl list(reply);
    // The sender is bound before current_ is published, so answers find the list as soon as
    // requests go out.
    reply->Bind(list);
    {
        std::lock_guard<std::mutex> lock(listLock_);
        // This check runs under listLock_. Either the destructor sees current_ and aborts it, or
        // this call sees the stop and backs out after releasing its sender.
        if (stopRequested_.load()) {
            reply->Release();
            return kNoAnswer;
        }
        current_ = &list;
    }
    bool queued = !keys.empty();
    for (const std::uint16_t key : keys) {
        // One request that cannot be added stops the loop, and the call answers 0. An empty key
        // list is never queued either.
        if (list.AddRead(app, key) == 0) {
            queued = false;
            break;
        }
    }
    const int result = Solicit(list, *reply, queued);
    if (result != 1) return result;
    for (const std::uint16_t key : keys) {
        // Answers are copied in key order; a key without a read entry is skipped, and Contents
        // then reads it as empty.
        if (const SolicitedProg* r = list.FindRead(app, key)) out.push_back(*r);
    }
    return 1;
}

int XmlRpcApp::WriteBlock(std::uint16_t app, std::uint16_t key,
                          const std::vector<std::uint16_t>& block) {
    if (!Mensagens::IsHeld(app)) return 0;
    SolicitedReply* reply = TakeReply();
    if (reply == nullptr) return kNoAnswer;
    CSolicitedProgsControl list(reply);
    reply->Bind(list);
    {
        std::lock_guard<std::mutex> lock(listLock_);
        if (stopRequested_.load()) {
            reply->Release();
            return kNoAnswer;
        }
        current_ = &list;
    }
    // The length is cast to 16 bits. The blocks built by RpcSettingBlocks are at most 28 words.
    const bool queued =
        list.AddWrite(app, key, block.data(), static_cast<std::uint16_t>(block.size())) != 0;
    const int result = Solicit(list, *reply, queued);
    if (result != 1) return result;
    const SolicitedProg* w = list.FindWrite(app, key);
    // An answered status other than STATUS_OK means the owner refused the write, so the call
    // answers 0, not kNoAnswer.
    return w != nullptr && w->result == Status::STATUS_OK ? 1 : 0;
}

// ---- setting operations ----

int XmlRpcApp::GetLinkConfig(std::uint16_t app, XmlRpcValue& out) {
    // Only APP_PONTE_ETHHDLC is read with the TCP link layout; any other app is read with the
    // serial keys.
    const bool ethernet = app == ObjectId::APP_PONTE_ETHHDLC;
    std::vector<SolicitedProg> answers;
    const int result = ReadBlocks(app, ethernet ? kEthernetKeys : kSerialKeys, answers);
    if (result != 1) return result;
    out.clear();
    if (ethernet) {
        const std::vector<std::uint16_t> link = Contents(answers, PARAM_IP_PORTA);
        // Ip starts after the port word, and the limit 2 * size lets the zero byte or the block's
        // end stop it. Porta is word 0, or 0 for an empty block.
        out["Ip"] = RpcSettingBlocks::Text(link, 1, 2 * link.size());
        out["Porta"] = FirstWord(link);
    } else {
        const std::vector<std::uint16_t> link = Contents(answers, PARAM_COM_PORT);
        out["ComPort"] = RpcSettingBlocks::Text(link, 2, RpcSettingBlocks::kComPortChars);
        // The speed is rebuilt low word first: words 0xC200 and 0x0001 give 115200, and a block
        // shorter than 2 words gives 0.
        const std::uint32_t speed =
            link.size() < 2 ? 0 : (std::uint32_t{link[0]} | (std::uint32_t{link[1]} << 16));
        out["Speed"] = static_cast<int>(speed);
    }
    // Switches that failed or did not answer read as 0, so every reply holds all five fields.
    out["ServerEnabled"] = FirstWord(Contents(answers, PARAM_SERVER_ENABLED));
    out["Trace"] = FirstWord(Contents(answers, PARAM_TRACE));
    out["TraceHdlc"] = FirstWord(Contents(answers, PARAM_TRACE_HDLC));
    return 1;
}

int XmlRpcApp::SetLinkSwitch(std::uint16_t app, std::uint16_t key, int value) {
    std::vector<std::uint16_t> block;
    // A refused value is only traced and answers 0; nothing is sent to the owner.
    if (!RpcSettingBlocks::SwitchBlock(value, block)) {
        TracerPrintf("XmlRpcApp: valor %d recusado (App %d, Bloco %04X)", value, app, key);
        return 0;
    }
    return WriteBlock(app, key, block);
}

int XmlRpcApp::SetLinkPassword(std::uint16_t app, const std::string& password) {
    std::vector<std::uint16_t> block;
    // Texts over 15 characters and texts holding a zero byte are both refused here, answering 0
    // with no request sent.
    if (!RpcSettingBlocks::PasswordBlock(password, block)) {
        TracerPrintf("XmlRpcApp: senha recusada (App %d): mais de %zu caracteres", app,
                     RpcSettingBlocks::kPasswordChars);
        return 0;
    }
    return WriteBlock(app, PARAM_SENHA, block);
}

int XmlRpcApp::GetAppPort(std::uint16_t app, std::uint16_t& port) {
    std::vector<SolicitedProg> answers;
    const int result = ReadBlocks(app, {PARAM_PORTA}, answers);
    if (result != 1) return result;
    // A read answered with an error or with no data still gives result 1, with port 0.
    port = static_cast<std::uint16_t>(FirstWord(Contents(answers, PARAM_PORTA)));
    return 1;
}

int XmlRpcApp::SetAppPort(std::uint16_t app, int port) {
    std::vector<std::uint16_t> block;
    // Port 0 or anything above 65535 is refused here, so the owner never receives a wrapped value.
    if (!RpcSettingBlocks::PortBlock(port, block)) {
        TracerPrintf("XmlRpcApp: porta %d recusada (App %d)", port, app);
        return 0;
    }
    return WriteBlock(app, PARAM_PORTA, block);
}

int XmlRpcApp::GetEthernetConectionConfig(XmlRpcValue& out) {
    return GetLinkConfig(ObjectId::APP_PONTE_ETHHDLC, out);
}

int XmlRpcApp::GetSerialConectionConfig(XmlRpcValue& out) {
    return GetLinkConfig(ObjectId::APP_PONTE_SERIAL, out);
}

int XmlRpcApp::SetEthernetConectionIp(const std::string& address, int port) {
    std::vector<std::uint16_t> block;
    // The port is checked apart from EthernetBlock so that the trace can name it. A later
    // EthernetBlock failure can then only come from the address.
    if (!RpcSettingBlocks::IsPort(port)) {
        TracerPrintf("XmlRpcApp: SetEthernetConectionIp recusado: porta %d fora de %d-%d", port,
                     RpcSettingBlocks::kMinPort, RpcSettingBlocks::kMaxPort);
        return 0;
    }
    if (!RpcSettingBlocks::EthernetBlock(address, port, block)) {
        TracerPrintf(
            "XmlRpcApp: SetEthernetConectionIp recusado: endere\xE7o \"%s\" n\xE3o \xE9 um "
            "endere\xE7o IPv4 nem um nome de host (at\xE9 %zu caracteres)",
            ShownText(address).c_str(), RpcSettingBlocks::kAddressChars);
        return 0;
    }
    return WriteBlock(ObjectId::APP_PONTE_ETHHDLC, PARAM_IP_PORTA, block);
}

int XmlRpcApp::SetSerialConectionPort(const std::string& name, int speed) {
    std::vector<std::uint16_t> block;
    // The speed is checked first for the same reason, so the next refusal is about the name: it is
    // not a serial port of this machine, or it is too long for the block.
    if (speed <= 0) {
        TracerPrintf("XmlRpcApp: SetSerialConectionPort recusado: velocidade %d", speed);
        return 0;
    }
    if (!platform::SerialPort::IsSerialPort(name) ||
        !RpcSettingBlocks::SerialBlock(name, speed, block)) {
        TracerPrintf(
            "XmlRpcApp: SetSerialConectionPort recusado: porta serial \"%s\" "
            "n\xE3o existe nesta m\xE1quina",
            ShownText(name).c_str());
        return 0;
    }
    return WriteBlock(ObjectId::APP_PONTE_SERIAL, PARAM_COM_PORT, block);
}

// These link wrappers only tie an owner id (APP_PONTE_ETHHDLC or APP_PONTE_SERIAL) to the shared
// operation.
int XmlRpcApp::SetEthernetConectionPassword(const std::string& password) {
    return SetLinkPassword(ObjectId::APP_PONTE_ETHHDLC, password);
}

int XmlRpcApp::SetSerialConectionPassword(const std::string& password) {
    return SetLinkPassword(ObjectId::APP_PONTE_SERIAL, password);
}

int XmlRpcApp::SetEthernetConectionTrace(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_ETHHDLC, PARAM_TRACE, value);
}

int XmlRpcApp::SetSerialConectionTrace(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_SERIAL, PARAM_TRACE, value);
}

int XmlRpcApp::SetEthernetConectionTraceHdlc(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_ETHHDLC, PARAM_TRACE_HDLC, value);
}

int XmlRpcApp::SetSerialConectionTraceHdlc(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_SERIAL, PARAM_TRACE_HDLC, value);
}

int XmlRpcApp::SetEthernetConectionServerEnabled(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_ETHHDLC, PARAM_SERVER_ENABLED, value);
}

int XmlRpcApp::SetSerialConectionServerEnabled(int value) {
    return SetLinkSwitch(ObjectId::APP_PONTE_SERIAL, PARAM_SERVER_ENABLED, value);
}

// Each pair below reads or writes block PARAM_PORTA of one server application through GetAppPort
// and SetAppPort.
int XmlRpcApp::GetProgPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_PROG_SERVER, port);
}

int XmlRpcApp::SetProgPort(int port) {
    return SetAppPort(ObjectId::APP_PROG_SERVER, port);
}

int XmlRpcApp::GetCstaPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_CSTA_SERVER, port);
}

int XmlRpcApp::SetCstaPort(int port) {
    return SetAppPort(ObjectId::APP_CSTA_SERVER, port);
}

int XmlRpcApp::GetBilPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_BILHET_SERVER, port);
}

int XmlRpcApp::SetBilPort(int port) {
    return SetAppPort(ObjectId::APP_BILHET_SERVER, port);
}

int XmlRpcApp::GetMonitorE1Port(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_MONITORE1_SERVER, port);
}

int XmlRpcApp::SetMonitorE1Port(int port) {
    return SetAppPort(ObjectId::APP_MONITORE1_SERVER, port);
}

int XmlRpcApp::GetManagerPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_MANAGER_SERVER, port);
}

int XmlRpcApp::SetManagerPort(int port) {
    return SetAppPort(ObjectId::APP_MANAGER_SERVER, port);
}

int XmlRpcApp::GetSystemTesterPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_SYSTEM_TESTER_SERVER, port);
}

int XmlRpcApp::SetSystemTesterPort(int port) {
    return SetAppPort(ObjectId::APP_SYSTEM_TESTER_SERVER, port);
}

int XmlRpcApp::GetRemoteTracerPort(std::uint16_t& port) {
    return GetAppPort(ObjectId::APP_REMOTE_TRACER_SERVER, port);
}

int XmlRpcApp::SetRemoteTracerPort(int port) {
    return SetAppPort(ObjectId::APP_REMOTE_TRACER_SERVER, port);
}

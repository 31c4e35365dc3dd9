#pragma once
// The console's control interface for the manager (object 10117, driver loader type 10112): it
// owns the console's XML-RPC server, serves it on a task of its own ("XmlRpcApp"), and holds the
// methods that read and change the settings of the bridge servers and the tool servers.
//
// - A method never touches another application: it reads or writes that application's
//   parameter blocks through the middleware (a solicited call, CSolicitedProgsControl) and waits
//   up to 3000 ms (kAnswerWaitMs) for the answers, which arrive on the router thread.
// - At its start, every 20 s, and whenever the bridge status application (10204) or the remote
// tracer server
//   reports a state, it tells the console program whether the exchange link is up
//   (KernelControl::SetLinkStatus), which reports it to the manager.
// - IOCTRL_SHUTDOWN shuts the console down; it is obeyed only from the application itself (its
//   StopOrvo) and from the manager tool server, never from other origins such as the exchange.
// - The server listens on 127.0.0.1 and the console's -portRpc port once the sequencer starts
//   the application, for callers of the console's own user or root; a port that cannot be
//   bound (another program, or an outgoing connection of this machine, holds it) is tried again
//   every kBindRetryPauseMs for kBindRetryForMs, then the console shuts down with a line that
//   names the port and the error, and its last report to the manager carries that reason.
//
// Setting operations answer 1 (done, or true), 0 (refused, failed, or the owner of the block
// does not exist) or kNoAnswer (the owner did not answer within the wait). Each call sends its
// requests from a sender of its own (SolicitedReply, with a dynamic id), so an answer belongs to
// its own request: a late answer is dropped by the sender of the call that gave up and never
// completes a later call, and an answer that never comes spoils no later call. A sender serves
// the next call once no answer is due to it; at most kMaxReplies senders are kept, and when all
// wait for answers that never came, the one released first is given up.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Aplicativos/Interfaces/AplicacaoConectadaPabx.h"
#include "Aplicativos/Interfaces/XmlRpcApp/ConsoleRpcServer.h"
#include "Aplicativos/Interfaces/XmlRpcApp/SolicitedProg.h"
#include "RTOS/Task.h"

class Bridge;
class CSolicitedProgsControl;
class SolicitedReply;
class XmlRpcServerMethod;
class XmlRpcValue;

class XmlRpcApp final : public AplicacaoConectadaPabx {
public:
    static constexpr int kNoAnswer = -1;
    // The period of the link status reports to the manager; tests shorten it.
    static constexpr std::uint32_t kLinkReportMs = 20000;
    static void SetLinkReportMs(std::uint32_t ms) {
        linkReportMs_.store(ms > 0 ? ms : kLinkReportMs);
    }
    static constexpr std::uint32_t kAnswerWaitMs = 3000;
    // How long a call waits for its answers from now on (tests shorten it), and that wait.
    static void SetAnswerWaitMs(std::uint32_t ms) { answerWaitMs_.store(ms); }
    static std::uint32_t AnswerWaitMs() { return answerWaitMs_.load(); }
    // The pause when the server's wait ends without a stop (nothing to watch, or a failed wait).
    static constexpr std::uint32_t kIdleSleepMs = 500;
    static constexpr int kBacklog = XmlRpcServer::kMaxBacklog;
    // How long a port in use at the start is tried again, and how often.
    static constexpr std::uint32_t kBindRetryForMs = 30000;
    static constexpr std::uint32_t kBindRetryPauseMs = 1000;
    // How long the application tries a taken port from now on (tests shorten it).
    static void SetBindRetryForMs(std::uint32_t ms) { bindRetryForMs_.store(ms); }
    // The pause between two tries of a taken port from now on (tests shorten it).
    static void SetBindRetryPauseMs(std::uint32_t ms) { bindRetryPauseMs_.store(ms); }
    // Start-up registration: time-out, retry and delay.
    static constexpr std::uint32_t kStartTimeoutMs = 100;
    static constexpr std::uint32_t kStartRetryMs = 100;
    static constexpr std::uint32_t kStartDelayMs = 100;
    // Senders of solicited calls kept at most (each holds a dynamic id).
    static constexpr std::size_t kMaxReplies = 4;

    // Made without a host: AttachTo puts it on its host once it is whole.
    explicit XmlRpcApp(std::uint16_t id);
    ~XmlRpcApp() override;

    // Attaches it to its host as a trap listener, routes its id from the exchange and registers
    // it with the start-up sequencer.
    void AttachTo(Bridge& host);

    // The one application while it exists (the methods reach it through this).
    static XmlRpcApp* Instance() { return instance_.load(); }

    // Sends the application itself IOCTRL_SHUTDOWN: the console shuts down on the router thread.
    void StopOrvo();
    // The console's XML-RPC port (the port really bound when the option asked for any).
    std::uint16_t GetRpcServerPort() const;
    // Whether the server listens (task thread and tests).
    bool IsListening() const { return listening_.load(); }
    // A bridge server runs: the exchange link is up.
    static bool IsLinkUp();

    // Settings of the bridge servers (10202 Ethernet, 10200 serial).
    int GetEthernetConectionConfig(XmlRpcValue& out);
    int GetSerialConectionConfig(XmlRpcValue& out);
    int SetEthernetConectionIp(const std::string& address, int port);
    int SetSerialConectionPort(const std::string& name, int speed);
    int SetEthernetConectionPassword(const std::string& password);
    int SetSerialConectionPassword(const std::string& password);
    int SetEthernetConectionTrace(int value);
    int SetSerialConectionTrace(int value);
    int SetEthernetConectionTraceHdlc(int value);
    int SetSerialConectionTraceHdlc(int value);
    int SetEthernetConectionServerEnabled(int value);
    int SetSerialConectionServerEnabled(int value);

    // The tool servers' TCP ports.
    int GetProgPort(std::uint16_t& port);
    int SetProgPort(int port);
    int GetCstaPort(std::uint16_t& port);
    int SetCstaPort(int port);
    int GetBilPort(std::uint16_t& port);
    int SetBilPort(int port);
    int GetMonitorE1Port(std::uint16_t& port);
    int SetMonitorE1Port(int port);
    int GetManagerPort(std::uint16_t& port);
    int SetManagerPort(int port);
    int GetSystemTesterPort(std::uint16_t& port);
    int SetSystemTesterPort(int port);
    int GetRemoteTracerPort(std::uint16_t& port);
    int SetRemoteTracerPort(int port);

    // The solicited calls under the operations: reads of several blocks of one application (the
    // answered requests in `out`, in the order of `keys`), or one write.
    int ReadBlocks(std::uint16_t app, const std::vector<std::uint16_t>& keys,
                   std::vector<SolicitedProg>& out);
    int WriteBlock(std::uint16_t app, std::uint16_t key, const std::vector<std::uint16_t>& block);

    void OnIoCtrl(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                  std::uint16_t words) override;
    void OnTrap(std::uint16_t origin, std::uint16_t code, const std::uint16_t* data,
                std::uint16_t words) override;

protected:
    void OnStart() override;

private:
    // The server's thread: runs Step until the application stops.
    class ServerTask final : public Task {
    public:
        explicit ServerTask(XmlRpcApp& app);
        ~ServerTask() override;
        int OnQuantum() override;

    private:
        XmlRpcApp& app_;
    };

    int Step();
    // One try to bind the server: what the task waits before its next turn (a retry pause
    // while the port is still in use).
    int StartServer();
    void CreateMethods();
    // A sender for the next call: an idle one, or a new one on this application's host; null
    // when no id is free.
    SolicitedReply* TakeReply();
    // Waits for the list's answers and takes the list back from the call's sender: 1 answered,
    // kNoAnswer otherwise.
    int Solicit(CSolicitedProgsControl& list, SolicitedReply& reply, bool queued);

    int GetLinkConfig(std::uint16_t app, XmlRpcValue& out);
    int SetLinkSwitch(std::uint16_t app, std::uint16_t key, int value);
    int SetLinkPassword(std::uint16_t app, const std::string& password);
    int GetAppPort(std::uint16_t app, std::uint16_t& port);
    int SetAppPort(std::uint16_t app, int port);

    static inline std::atomic<XmlRpcApp*> instance_{nullptr};
    static inline std::atomic<std::uint32_t> bindRetryForMs_{kBindRetryForMs};
    static inline std::atomic<std::uint32_t> linkReportMs_{kLinkReportMs};
    static inline std::atomic<std::uint32_t> bindRetryPauseMs_{kBindRetryPauseMs};
    static inline std::atomic<std::uint32_t> answerWaitMs_{kAnswerWaitMs};

    ConsoleRpcServer server_;
    std::unique_ptr<ServerTask> task_;
    std::vector<std::unique_ptr<XmlRpcServerMethod>> methods_;  // task thread
    std::mutex listLock_;
    CSolicitedProgsControl* current_ = nullptr;             // listLock_: the list a call waits on
    std::vector<std::unique_ptr<SolicitedReply>> replies_;  // task thread, then the destructor
    std::atomic<bool> startAsked_{false};
    std::atomic<bool> serverStarted_{false};  // task thread after the start
    std::atomic<bool> listening_{false};
    std::atomic<int> boundPort_{0};
    std::uint32_t bindTries_ = 0;                         // task thread
    std::chrono::steady_clock::time_point bindDeadline_;  // task thread
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopped_{false};
};

#pragma once
// The manager's XML-RPC server thread: it serves the manager's methods on 127.0.0.1 at the
// XML-RPC port setting until it is stopped. Start binds the port before it returns: a port that
// cannot be bound is logged with its error, and the manager does not start.
// The method StopServer asks the whole manager to stop: the thread passes that on to the
// service thread, whose stop sequence then stops this thread.

#include <atomic>
#include <future>
#include <mutex>

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"
#include "XmlRpc/XmlRpcServer.h"

class XmlRpcValue;

class RpcServer {
public:
    static constexpr unsigned kStopPollMs = 200;
    // The stop's pause instead of kStopPollMs, set once before a server starts (tests shorten
    // it).
    static void SetStopPollMs(unsigned ms) { stopPollMs_.store(ms); }
    static constexpr int kBacklog = XmlRpcServer::kMaxBacklog;

    RpcServer();
    virtual ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // The latest server made, or null.
    static RpcServer* GetInstance();

    // Starts the thread and waits until it listens on the manager's XML-RPC port setting: true,
    // or false (and a log line naming the port and the error) when the port cannot be bound; the
    // thread has then ended.
    bool Start();
    // Asks the thread to end and waits until it has.
    void Stop();
    // The port it listens on, 0 while it does not.
    int ListeningPort() const { return listeningPort_.load(); }

    // A port in place of the manager's setting for the servers started from now on (0: any free
    // port), so that tests of the start sequence do not need the default port; kNoOverride
    // restores the setting.
    static constexpr int kNoOverride = -1;
    static void OverridePort(int port) { portOverride_.store(port); }

    // The stop-server request of the method StopServer.
    static void RequestServerStop();
    // The number of parameters a call carried (0 for none).
    static int ParamCount(const XmlRpcValue& params);

private:
    void Thread(std::promise<bool>& bound);
    // Ends the thread's current wait (its server's work).
    void Interrupt();

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopped_{true};
    static std::atomic<unsigned> stopPollMs_;
    std::atomic<int> listeningPort_{0};
    platform::Thread thread_;
    // The thread sleeps until a caller, a stop or a stop-server request wakes it.
    platform::WakeEvent wake_;
    std::mutex serverLock_;
    XmlRpcServer* server_ = nullptr;  // the thread's server while it serves (under serverLock_)

    static std::atomic<RpcServer*> instance_;
    static std::atomic<bool> serverStopRequested_;
    static std::atomic<int> portOverride_;
};

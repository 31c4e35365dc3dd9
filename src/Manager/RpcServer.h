#pragma once
// The manager's XML-RPC server thread: it serves the manager's methods on 127.0.0.1 at the
// XML-RPC port setting until it is stopped. A port in use is tried again every 2 s, silently.
// The method StopServer asks the whole manager to stop: the thread passes that on to the
// service thread, whose stop sequence then stops this thread.

#include <atomic>
#include <mutex>

#include "Platform/Thread.h"
#include "Platform/WakeEvent.h"

class XmlRpcServer;
class XmlRpcValue;

class RpcServer {
public:
    static constexpr unsigned kBindRetryMs = 2000;
    static constexpr unsigned kStopPollMs = 200;
    static constexpr int kBacklog = 5;

    RpcServer();
    virtual ~RpcServer();
    RpcServer(const RpcServer&) = delete;
    RpcServer& operator=(const RpcServer&) = delete;

    // The latest server made, or null.
    static RpcServer* GetInstance();

    // Starts the thread; it listens on the manager's XML-RPC port setting.
    void Start();
    // Asks the thread to end and waits until it has.
    void Stop();
    // The port it listens on, 0 while it does not.
    int ListeningPort() const { return listeningPort_.load(); }

    // The stop-server request of the method StopServer.
    static void RequestServerStop();
    // The number of parameters a call carried (0 for none).
    static int ParamCount(const XmlRpcValue& params);

private:
    void Thread();
    // Ends the thread's current wait (its server's work or the pause before a new bind).
    void Interrupt();

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopped_{true};
    std::atomic<int> listeningPort_{0};
    platform::Thread thread_;
    // The thread sleeps until a caller, a stop or a stop-server request wakes it.
    platform::WakeEvent wake_;
    std::mutex serverLock_;
    XmlRpcServer* server_ = nullptr;  // the thread's server while it serves (under serverLock_)

    static std::atomic<RpcServer*> instance_;
    static std::atomic<bool> serverStopRequested_;
};

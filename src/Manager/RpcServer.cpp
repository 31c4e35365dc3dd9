/*
 * Runs the manager's XML-RPC server on its own thread. Start launches Thread and blocks on a
 * promise until the thread reports whether the bind succeeded. Thread registers the methods,
 * binds, publishes its server under serverLock_, and loops on work until stopRequested_ is set.
 * Stop and RequestServerStop both call Interrupt to end the current wait, and stopped_ tells Stop
 * when teardown has finished.
 */
#include "Manager/RpcServer.h"

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Manager/MultiSiteManager.h"
#include "Manager/MultiSiteXmlRpcServer.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodAddOrvo.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodGetOrvoAutoStart.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodGetOrvoDefaultConfig.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodGetRpcServerPort.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodGetWebServerPort.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodRemoveOrvo.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetAdminPassword.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoAutoStart.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoConsoleVersion.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetOrvoStatus.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetRpcServerPort.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodSetWebServerPort.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodStartAllOrvos.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodStartOrvo.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodStopAllOrvos.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodStopOrvo.h"
#include "Manager/RpcMethods/MultiSiteRpcMethodStopServer.h"
#include "Platform/Socket.h"
#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcValue.h"

// Static state shared by every server: portOverride_ and stopPollMs_ are read when a thread binds
// and while Stop waits.
std::atomic<RpcServer*> RpcServer::instance_{nullptr};
std::atomic<bool> RpcServer::serverStopRequested_{false};
std::atomic<int> RpcServer::portOverride_{RpcServer::kNoOverride};
std::atomic<unsigned> RpcServer::stopPollMs_{RpcServer::kStopPollMs};

RpcServer::RpcServer() {
    instance_.store(this);
}

RpcServer::~RpcServer() {
    Stop();
    RpcServer* self = this;
    // Clears instance_ only if it still points here, so destroying an older server leaves a newer
    // one registered.
    instance_.compare_exchange_strong(self, nullptr);
}

RpcServer* RpcServer::GetInstance() {
    return instance_.load();
}

bool RpcServer::Start() {
    // A second Start while the thread exists starts nothing; it reports whether that thread is
    // listening.
    if (thread_.Joinable()) return listeningPort_.load() != 0;
    stopRequested_.store(false);
    stopped_.store(false);
    // Shared with the thread, which may still be inside set_value when this returns.
    auto bound = std::make_shared<std::promise<bool>>();
    std::future<bool> listening = bound->get_future();
    if (!thread_.Start([this, bound] { Thread(*bound); })) {
        stopped_.store(true);
        LogLine(LogLevel::Error, "XmlRpcServer: não foi possível criar a thread do servidor");
        return false;
    }
    // Blocks until Thread calls set_value. On false the thread has already set stopped_ and is
    // returning, so the join here is short.
    if (listening.get()) return true;
    thread_.Join();
    return false;
}

void RpcServer::Stop() {
    stopRequested_.store(true);
    Interrupt();
    // stopped_ is already true before any start and after a failed one, so the poll is skipped
    // then.
    while (!stopped_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(stopPollMs_.load()));
    thread_.Join();
}

// Only sets the flag and interrupts, so it can run from a method on the server thread itself; the
// loop forwards the request afterwards.
void RpcServer::RequestServerStop() {
    serverStopRequested_.store(true);
    RpcServer* server = instance_.load();
    if (server != nullptr) server->Interrupt();
}

void RpcServer::Interrupt() {
    wake_.Signal();
    std::lock_guard<std::mutex> guard(serverLock_);
    // server_ is null outside the serving window, so no interrupt reaches an unbound or shut-down
    // server.
    if (server_ != nullptr) server_->interrupt();
}

int RpcServer::ParamCount(const XmlRpcValue& params) {
    if (!params.valid()) return 0;
    // For example, SetOrvoStatus sent with a reason arrives as an array of 5.
    return params.getType() == XmlRpcValue::TypeArray ? params.size() : 1;
}

void RpcServer::Thread(std::promise<bool>& bound) {
    platform::Thread::SetCurrentName("XmlRpcServer");
    auto server = std::make_unique<MultiSiteXmlRpcServer>();
    std::vector<std::unique_ptr<XmlRpcServerMethod>> methods;
    XmlRpcServer* s = server.get();
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetOrvoConsoleVersion>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetOrvoStatus>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodStopServer>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetAdminPassword>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodAddOrvo>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodRemoveOrvo>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodStartOrvo>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodStopOrvo>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodStartAllOrvos>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodStopAllOrvos>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodGetRpcServerPort>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetRpcServerPort>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodGetWebServerPort>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetWebServerPort>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodGetOrvoAutoStart>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodSetOrvoAutoStart>(s));
    methods.push_back(std::make_unique<MultiSiteRpcMethodGetOrvoDefaultConfig>(s));

    MultiSiteManager* manager = MultiSiteManager::GetInstance();
    int port = manager != nullptr ? manager->GetXmlRpcPort() : 0;
    // With no manager the port is 0; an override of 0 also asks for any free port.
    if (portOverride_.load() != kNoOverride) port = portOverride_.load();
    if (!server->bindAndListen(port, kBacklog)) {
        // The socket layer keeps the failed call's error for this thread.
        LogLine(LogLevel::Error, "XmlRpcServer: não foi possível escutar na porta %d (%s)", port,
                platform::Socket::LastErrorText().c_str());
        // The methods are destroyed before the server they registered with, on this path and at
        // the end.
        methods.clear();
        server.reset();
        stopped_.store(true);
        bound.set_value(false);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(serverLock_);
        server_ = s;
    }
    // The port is read back from the server rather than reusing port, which matters when 0 asked
    // for any free port.
    listeningPort_.store(server->getPort());
    bound.set_value(true);

    while (!stopRequested_.load()) {
        // Asleep until a caller, or until Interrupt.
        server->work(-1.0);
        // exchange consumes the request, so each StopServer call posts one quit and the loop keeps
        // serving until Stop.
        if (serverStopRequested_.exchange(false)) MultiSiteManager::PostQuitToServiceThread();
    }

    DebugPrintf("xmlRpcServer parou\n");
    {
        std::lock_guard<std::mutex> guard(serverLock_);
        // Unpublished before shutdown, so a concurrent Interrupt cannot touch a server being shut
        // down.
        server_ = nullptr;
    }
    server->shutdown();
    listeningPort_.store(0);
    // Set only after shutdown and the port reset, releasing Stop's poll.
    stopped_.store(true);
    methods.clear();
    server.reset();
}

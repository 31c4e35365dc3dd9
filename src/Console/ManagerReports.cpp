#include "Console/ManagerReports.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Thread.h"
#include "RTOS/DebugPrint.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

// The calls' time-out in ms; 0: ManagerReports::kCallTimeoutSeconds.
std::atomic<std::uint32_t> g_callTimeoutMs{0};
// The console is stopping: whether the manager answers is no longer said.
std::atomic<bool> g_stopping{false};

struct Report {
    const char* method;
    XmlRpcValue params;
    bool status = false;  // a SetOrvoStatus, the one that RepeatStatus sends again
};

using Clock = std::chrono::steady_clock;

// The queue and the thread that empties it.
class Reporter {
public:
    ~Reporter() { Finish(); }

    void Configure(std::uint16_t port) {
        std::lock_guard<std::mutex> lock(mutex_);
        port_ = port;
    }

    void Queue(Report report) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (port_ == 0) return;
        if (queue_.size() >= ManagerReports::kMaxQueued) {
            TracerPrintf("ManagerReports: fila cheia, %s descartado", queue_.front().method);
            queue_.pop_front();
        }
        if (report.status) {
            lastStatus_ = report;
            due_ = Clock::now() + std::chrono::milliseconds(repeatMs_);
        }
        queue_.push_back(std::move(report));
        if (!running_) {
            // The previous thread, if any, has ended (Finish joined it).
            thread_ = std::make_unique<platform::Thread>();
            stop_ = false;
            running_ = thread_->Start([this] {
                platform::Thread::SetCurrentName("ManagerReports");
                Run();
            });
            if (!running_) {
                TracerPrintf("ManagerReports: thread não iniciada, relatório descartado");
                queue_.clear();
                return;
            }
        }
        wake_.notify_all();
    }

    void Repeat(std::uint32_t periodMs) {
        std::lock_guard<std::mutex> lock(mutex_);
        repeatMs_ = periodMs;
        due_ = Clock::now() + std::chrono::milliseconds(periodMs);
        rethink_ = true;
        wake_.notify_all();
    }

    void Finish() {
        std::unique_ptr<platform::Thread> thread;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            repeatMs_ = 0;
            if (!running_) return;
            while (queue_.size() > 1)
                queue_.pop_front();
            idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
            stop_ = true;
            wake_.notify_all();
            thread.swap(thread_);
            running_ = false;
        }
        thread->Join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A change of the period (Repeat) is looked at at once.
        const auto ready = [this] { return stop_ || !queue_.empty() || rethink_; };
        for (;;) {
            if (repeatMs_ == 0 || !lastStatus_) {
                wake_.wait(lock, ready);
            } else if (!wake_.wait_until(lock, due_, ready)) {
                // The period is over with nothing newer: the last status again.
                due_ = Clock::now() + std::chrono::milliseconds(repeatMs_);
                queue_.push_back(*lastStatus_);
            }
            rethink_ = false;
            if (queue_.empty()) {
                if (stop_) return;  // nothing left
                continue;
            }
            Report report = std::move(queue_.front());
            queue_.pop_front();
            const std::uint16_t port = port_;
            busy_ = true;
            lock.unlock();
            Send(report, port);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    // On the reporter thread only. A manager that is not there (the consoles outlive it) is
    // said once; the line of its return counts the reports lost meanwhile. A console that stops
    // sends its last reports and says nothing more of the manager, which is often stopping too
    // (a Ctrl-C reaches both).
    void Send(const Report& report, std::uint16_t port) {
        if (port == 0) return;
        XmlRpcClient client(ManagerReports::kManagerHost, port);
        XmlRpcValue result;
        const bool sent = client.execute(report.method, report.params, result,
                                         ManagerReports::CallTimeoutSeconds());
        client.close();
        if (g_stopping.load()) return;
        if (!sent) {
            if (lost_++ == 0) {
                LogLine(LogLevel::Notice,
                        "ManagerReports: o gerenciador não responde na porta %d; os relatórios "
                        "seguem sem repetir esta linha",
                        static_cast<int>(port));
            }
        } else if (lost_ > 0) {
            LogLine(LogLevel::Notice,
                    "ManagerReports: o gerenciador responde de novo (%u "
                    "relatórios perdidos)",
                    lost_);
            lost_ = 0;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Report> queue_;
    std::uint16_t port_ = 0;
    std::optional<Report> lastStatus_;
    std::uint32_t repeatMs_ = 0;  // 0: no repeats
    Clock::time_point due_{};
    bool rethink_ = false;  // the period changed
    unsigned lost_ = 0;     // reporter thread
    bool running_ = false;
    bool stop_ = false;
    bool busy_ = false;
    std::unique_ptr<platform::Thread> thread_;
};

Reporter& TheReporter() {
    static Reporter reporter;
    return reporter;
}

}  // namespace

void ManagerReports::SetCallTimeoutMs(std::uint32_t ms) {
    g_callTimeoutMs.store(ms);
}

double ManagerReports::CallTimeoutSeconds() {
    const std::uint32_t ms = g_callTimeoutMs.load();
    return ms == 0 ? kCallTimeoutSeconds : static_cast<double>(ms) / 1000.0;
}

void ManagerReports::Configure(std::uint16_t serverRpcPort) {
    TheReporter().Configure(serverRpcPort);
}

void ManagerReports::SendVersion() {
    XmlRpcValue params;
    params[0] = std::string(kVersion);
    TheReporter().Queue(Report{"SetOrvoConsoleVersion", std::move(params)});
}

void ManagerReports::SendStatus(std::uint16_t siteId, int running, int pabxUp, int minusPid,
                                const std::string& reason) {
    XmlRpcValue params;
    params[0] = static_cast<int>(siteId);
    params[1] = running;
    params[2] = pabxUp;
    params[3] = minusPid;
    if (!reason.empty()) params[4] = reason;
    TheReporter().Queue(Report{"SetOrvoStatus", std::move(params), true});
}

void ManagerReports::RepeatStatus(std::uint32_t periodMs) {
    TheReporter().Repeat(periodMs);
}

void ManagerReports::Stopping() {
    g_stopping.store(true);
}

void ManagerReports::Finish() {
    TheReporter().Finish();
}

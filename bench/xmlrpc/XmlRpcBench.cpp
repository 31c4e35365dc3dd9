// XML-RPC calls per second and latency (p50, p99) with our client, against our plain server, the
// console's and the manager's servers (which find the caller's user for every connection), and,
// in the same run, against Python's SimpleXMLRPCServer (single-threaded and threading): on one
// kept connection, and with a new connection per call. Also the value codec alone.
//
// Payloads: "status" is the console's status report (four ints); "text" is one 16 KiB string.
//
// A burst: 100 callers, each on a new connection, all at once (goal: none over 100 ms), with the
// servers' listening backlog (the largest the system allows) and, for comparison, a backlog of 5.
// And connections that close without a request (a monitoring system's connect test), per second.
//
// Meanwhile --idle_connections=N (default 10000) loopback connections are held open, so that the
// machine has many TCP sockets as a busy host has; the open-file limit is raised to fit.
//
//     build/release/bin/xmlrpc_bench [--idle_connections=N] [benchmark flags]

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Aplicativos/Interfaces/XmlRpcApp/ConsoleRpcServer.h"
#include "Manager/MultiSiteXmlRpcServer.h"
#include "Platform/Socket.h"
#include "XmlRpc/XmlRpcClient.h"
#include "XmlRpc/XmlRpcServer.h"
#include "XmlRpc/XmlRpcServerMethod.h"
#include "XmlRpc/XmlRpcValue.h"

namespace {

constexpr double kCallTimeout = 10.0;

class Echo final : public XmlRpcServerMethod {
public:
    explicit Echo(XmlRpcServer* s) : XmlRpcServerMethod("echo", s) {}
    void execute(XmlRpcValue& params, XmlRpcValue& result) override { result = params; }
};

// A server of type S with the echo method on a thread of its own.
template <typename S>
class Served {
public:
    explicit Served(int backlog = XmlRpcServer::kMaxBacklog) {
        server_.bindAndListen(0, backlog);
        thread_ = std::thread([this] {
            while (!stop_.load())
                server_.work(0.05);
        });
    }
    ~Served() {
        stop_.store(true);
        thread_.join();
    }
    int port() const { return server_.getPort(); }

private:
    S server_;
    Echo echo_{&server_};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using OurServer = Served<XmlRpcServer>;
using ConsoleServer = Served<ConsoleRpcServer>;
using ManagerServer = Served<MultiSiteXmlRpcServer>;

// Loopback connections held open while the benchmarks run, by two child processes (each may
// hold as many sockets as the open-file limit allows): one listens and keeps the accepted ends,
// the other keeps the callers' ends. Both end when the benchmark's end of their pipe closes.
class IdleConnections {
public:
    explicit IdleConnections(int count) {
        if (count <= 0) return;
        int portPipe[2];
        if (::pipe(portPipe) != 0) return;
        listener_ = Spawn(false, [count, &portPipe] {
            RaiseFileLimit(static_cast<rlim_t>(count) + 64);
            platform::Socket::Handle l = platform::Socket::CreateTcp();
            platform::Socket::SetReuseAddress(l);
            platform::Socket::Bind(l, platform::Socket::kLoopback, 0);
            platform::Socket::Listen(l, platform::Socket::MaxBacklog());
            const std::uint16_t port = platform::Socket::LocalPort(l);
            (void)!::write(portPipe[1], &port, sizeof port);
            int held = 0;
            std::vector<platform::Socket::Handle> accepted;
            while (held < count) {
                const platform::Socket::Handle a = platform::Socket::Accept(l);
                if (a == platform::Socket::kInvalid) break;
                accepted.push_back(a);
                ++held;
            }
            return held;
        });
        std::uint16_t port = 0;
        if (::read(portPipe[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
        ::close(portPipe[0]);
        ::close(portPipe[1]);
        if (port == 0) return;
        callers_ = Spawn(true, [count, port] {
            RaiseFileLimit(static_cast<rlim_t>(count) + 64);
            std::vector<platform::Socket::Handle> held;
            for (int i = 0; i < count; ++i) {
                platform::Socket::Handle c = platform::Socket::CreateTcp();
                if (c == platform::Socket::kInvalid ||
                    platform::Socket::Connect(c, platform::Socket::kLoopback, port) !=
                        platform::Socket::ConnectResult::kConnected) {
                    std::fprintf(stderr, "idle connections: %d made (%s)\n", i,
                                 platform::Socket::LastErrorText().c_str());
                    break;
                }
                held.push_back(c);
            }
            return static_cast<int>(held.size());
        });
        held_ = callers_.held;
    }
    ~IdleConnections() {
        End(callers_);
        End(listener_);
    }
    int Held() const { return held_; }

private:
    struct Child {
        pid_t pid = -1;
        int stay = -1;  // closing it ends the child
        int held = 0;
    };

    // Runs `hold` in a child process, which then waits until the pipe from this process closes;
    // with `wait`, until the child reports how many connections it holds.
    template <typename F>
    static Child Spawn(bool wait, F hold) {
        Child child;
        int stay[2], ready[2];
        if (::pipe(stay) != 0 || ::pipe(ready) != 0) return child;
        child.pid = ::fork();
        if (child.pid == 0) {
            ::close(stay[1]);
            ::close(ready[0]);
            const int held = hold();
            (void)!::write(ready[1], &held, sizeof held);
            char byte;
            while (::read(stay[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(stay[0]);
        ::close(ready[1]);
        child.stay = stay[1];
        if (wait && ::read(ready[0], &child.held, sizeof child.held) != sizeof child.held) {
            child.held = 0;
        }
        ::close(ready[0]);
        return child;
    }

    static void End(Child& child) {
        if (child.stay >= 0) ::close(child.stay);
        if (child.pid > 0) ::waitpid(child.pid, nullptr, 0);
        child = Child{};
    }

    static void RaiseFileLimit(rlim_t wanted) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
        limit.rlim_cur = wanted < limit.rlim_max ? wanted : limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    Child listener_;
    Child callers_;
    int held_ = 0;
};

// python_server.py as a child process; it ends when its standard input closes.
class PythonServer {
public:
    // mode: "keep" (HTTP/1.1, kept connections), "close" (HTTP/1.0) or "threading" (HTTP/1.0,
    // a thread per connection).
    explicit PythonServer(const char* mode) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(ORVO_PYTHON, ORVO_PYTHON, ORVO_BENCH_PY_SERVER, mode,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        char line[32] = {};
        std::size_t got = 0;
        while (got + 1 < sizeof line) {
            const ssize_t n = ::read(out[0], line + got, 1);
            if (n <= 0 || line[got] == '\n') break;
            ++got;
        }
        ::close(out[0]);
        port_ = std::atoi(line);
    }
    ~PythonServer() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

XmlRpcValue Payload(int kind) {
    XmlRpcValue params;
    if (kind == 0) {
        params[0] = 7;
        params[1] = 1;
        params[2] = 0;
        params[3] = -12345;
    } else {
        params[0] = std::string(16 * 1024, 't');
    }
    return params;
}

const char* PayloadName(int kind) {
    return kind == 0 ? "status" : "text";
}

// Runs the calls; per-call latency percentiles and the rate go into the counters.
void RunCalls(benchmark::State& state, int port, bool kept) {
    const XmlRpcValue params = Payload(static_cast<int>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(100000);
    std::unique_ptr<XmlRpcClient> client;
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!kept || !client) client = std::make_unique<XmlRpcClient>("127.0.0.1", port);
        XmlRpcValue result;
        if (!client->execute("echo", params, result, kCallTimeout)) ++failed;
        if (!kept) client.reset();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double q) {
        return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(q * (micros.size() - 1))];
    };
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["failed"] = static_cast<double>(failed);
    state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
}

template <typename S>
void BM_Kept(benchmark::State& state) {
    S server;
    RunCalls(state, server.port(), true);
}

template <typename S>
void BM_ConnectionPerCall(benchmark::State& state) {
    S server;
    RunCalls(state, server.port(), false);
}

void BM_PythonServer_Kept(benchmark::State& state) {
    PythonServer server("keep");
    RunCalls(state, server.port(), true);
}

void BM_PythonServer_ConnectionPerCall(benchmark::State& state) {
    PythonServer server("close");
    RunCalls(state, server.port(), false);
}

void BM_PythonThreadingServer_ConnectionPerCall(benchmark::State& state) {
    PythonServer server("threading");
    RunCalls(state, server.port(), false);
}

// 100 callers on new connections at once; range(0) is the listening backlog (-1: the largest).
template <typename S>
void BM_Burst(benchmark::State& state) {
    constexpr int kCallers = 100;
    constexpr double kGoalMicros = 100000.0;
    S server(static_cast<int>(state.range(0)));
    const XmlRpcValue params = Payload(0);
    std::vector<double> micros;
    std::int64_t failed = 0;
    for (auto _ : state) {
        std::vector<double> took(kCallers, 0.0);
        std::vector<char> ok(kCallers, 0);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&, i] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                const auto start = std::chrono::steady_clock::now();
                XmlRpcClient client("127.0.0.1", server.port());
                XmlRpcValue result;
                ok[i] = client.execute("echo", params, result, kCallTimeout) ? 1 : 0;
                took[i] = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start)
                              .count();
            });
        }
        while (ready.load() < kCallers)
            std::this_thread::yield();
        go.store(true);
        for (auto& t : callers)
            t.join();
        for (int i = 0; i < kCallers; ++i) {
            if (ok[i] == 0) ++failed;
            micros.push_back(took[i]);
        }
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double q) {
        return micros.empty() ? 0.0 : micros[static_cast<std::size_t>(q * (micros.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.empty() ? 0.0 : micros.back();
    state.counters["over_100ms"] = static_cast<double>(
        micros.end() - std::upper_bound(micros.begin(), micros.end(), kGoalMicros));
    state.counters["calls"] = static_cast<double>(micros.size());
    state.counters["failed"] = static_cast<double>(failed);
    state.SetLabel(state.range(0) < 0 ? "backlog max"
                                      : "backlog " + std::to_string(state.range(0)));
}

// Connections that close without sending anything, one after the other.
template <typename S>
void BM_ConnectAndClose(benchmark::State& state) {
    S server;
    std::int64_t failed = 0;
    for (auto _ : state) {
        platform::Socket::Handle s = platform::Socket::CreateTcp();
        if (platform::Socket::Connect(s, platform::Socket::kLoopback,
                                      static_cast<std::uint16_t>(server.port())) !=
            platform::Socket::ConnectResult::kConnected)
            ++failed;
        platform::Socket::Close(s);
    }
    state.counters["connections_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failed"] = static_cast<double>(failed);
}

void BM_ValueWriteAndRead(benchmark::State& state) {
    XmlRpcValue value;
    for (int i = 0; i < 20; ++i) {
        XmlRpcValue& member = value["setting" + std::to_string(i)];
        member["port"] = 51000 + i;
        member["host"] = "127.0.0.1";
        member["enabled"] = (i % 2) == 0;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string xml = value.toXml();
        XmlRpcValue back;
        std::size_t offset = 0;
        benchmark::DoNotOptimize(back.fromXml(xml, offset));
        bytes += xml.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Kept, OurServer)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Kept, ConsoleServer)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Kept, ManagerServer)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PythonServer_Kept)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_ConnectionPerCall, OurServer)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_ConnectionPerCall, ConsoleServer)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_ConnectionPerCall, ManagerServer)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_PythonServer_ConnectionPerCall)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PythonThreadingServer_ConnectionPerCall)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_Burst, OurServer)->Arg(-1)->Arg(5)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_Burst, ConsoleServer)->Arg(-1)->Arg(5)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_Burst, ManagerServer)->Arg(-1)->Arg(5)->UseRealTime()->Iterations(20);
BENCHMARK_TEMPLATE(BM_ConnectAndClose, ConsoleServer)->UseRealTime()->MinTime(2.0);
BENCHMARK_TEMPLATE(BM_ConnectAndClose, ManagerServer)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ValueWriteAndRead);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    int idle = 10000;
    // Our own flag first; the rest go to the benchmark library.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* kFlag = "--idle_connections=";
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
            idle = std::atoi(argv[i] + std::strlen(kFlag));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    IdleConnections held(idle);
    benchmark::AddCustomContext("idle_connections", std::to_string(held.Held()));
    std::fprintf(stderr, "idle loopback connections held: %d\n", held.Held());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

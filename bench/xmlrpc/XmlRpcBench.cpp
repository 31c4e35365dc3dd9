// XML-RPC calls per second and latency (p50, p99) with our client, against our server and, in the
// same run, against Python's SimpleXMLRPCServer: on one kept connection, and with a new
// connection per call. Also the value codec alone.
//
// Payloads: "status" is the console's status report (four ints); "text" is one 16 KiB string.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Our server on a thread of its own.
class OurServer {
public:
    OurServer() {
        server_.bindAndListen(0, 128);
        thread_ = std::thread([this] {
            while (!stop_.load())
                server_.work(0.05);
        });
    }
    ~OurServer() {
        stop_.store(true);
        thread_.join();
    }
    int port() const { return server_.getPort(); }

private:
    XmlRpcServer server_;
    Echo echo_{&server_};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// python_server.py as a child process; it ends when its standard input closes.
class PythonServer {
public:
    explicit PythonServer(bool keep) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(ORVO_PYTHON, ORVO_PYTHON, ORVO_BENCH_PY_SERVER, keep ? "keep" : "close",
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

void BM_OurServer_Kept(benchmark::State& state) {
    OurServer server;
    RunCalls(state, server.port(), true);
}

void BM_OurServer_ConnectionPerCall(benchmark::State& state) {
    OurServer server;
    RunCalls(state, server.port(), false);
}

void BM_PythonServer_Kept(benchmark::State& state) {
    PythonServer server(true);
    RunCalls(state, server.port(), true);
}

void BM_PythonServer_ConnectionPerCall(benchmark::State& state) {
    PythonServer server(false);
    RunCalls(state, server.port(), false);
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

BENCHMARK(BM_OurServer_Kept)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PythonServer_Kept)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OurServer_ConnectionPerCall)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PythonServer_ConnectionPerCall)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ValueWriteAndRead);

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

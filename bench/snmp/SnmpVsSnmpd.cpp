// Loopback load driver: the agent against Debian's snmpd in the same run. Both answer a GET of
// one scalar (the agent its system group object, snmpd its sysDescr.0 from a minimal
// configuration, unprivileged on a free port). One manager socket keeps 1, then 16, requests
// outstanding for a fixed time; the four cases are run in turn, round after round, and the
// median of the rounds is printed with the agent's ratio to snmpd.
//
//   snmp_vs_snmpd [rounds=7] [milliseconds per run=1000]

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SnmpBenchAgent.h"

namespace {

using platform::Socket;
using SteadyClock = std::chrono::steady_clock;

constexpr int kStartWaitMs = 20000;
constexpr int kLossWaitMs = 200;  // an answer this late counts as lost: the request is sent again
constexpr int kDefaultRounds = 7;
constexpr int kDefaultRunMs = 1000;
constexpr int kOutstanding[] = {1, 16};

std::vector<std::uint8_t> GetRequest(std::int32_t requestId) {
    SnmpMessage m;
    m.community.Set("public");
    m.pdu.SetType(SnmpPdu::kGetRequest);
    m.pdu.requestId.Set(requestId);
    auto b = std::make_unique<SnmpVarBind>();
    b->name.Set("iso.3.6.1.2.1.1.1.0");
    m.pdu.bindings.PushFront(std::move(b));
    std::uint32_t n = 0;
    const std::uint8_t* p = m.Encode(n);
    return std::vector<std::uint8_t>(p, p + n);
}

// snmpd in the foreground with a configuration of its own, stopped by the destructor.
class Snmpd {
public:
    explicit Snmpd(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        port_ = FreePort();
        const std::string conf = (dir_ / "snmpd.conf").string();
        std::ofstream(conf) << "rocommunity public 127.0.0.1\n"
                            << "sysDescr bench\n"
                            << "dontLogTCPWrappersConnects yes\n";
        const std::string address = "udp:127.0.0.1:" + std::to_string(port_);
        const std::string persistent = dir_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
            ::setenv("SNMPCONFPATH", persistent.c_str(), 1);
            ::setenv("MIBS", "", 1);
            ::setenv("MIBDIRS", "/nonexistent", 1);
            const std::string pidFile = (dir_ / "snmpd.pid").string();
            ::execlp("snmpd", "snmpd", "-f", "-Lf", "/dev/null", "-C", "-c", conf.c_str(), "-p",
                     pidFile.c_str(), "-M", "/nonexistent", "-m", "", address.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Snmpd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::uint16_t Port() const { return port_; }
    bool Started() const { return pid_ > 0; }

private:
    static std::uint16_t FreePort() {
        Socket::Handle s = Socket::CreateUdp();
        Socket::Bind(s, "127.0.0.1", 0);
        const std::uint16_t port = Socket::LocalPort(s);
        Socket::Close(s);
        return port;
    }

    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

class Manager {
public:
    Manager() : socket_(Socket::CreateUdp()) { Socket::Bind(socket_, "127.0.0.1", 0); }
    ~Manager() { Socket::Close(socket_); }

    // One request answered, within `waitMs`.
    bool Ask(std::uint16_t port, int waitMs) {
        const auto request = GetRequest(1);
        Socket::SendTo(socket_, request.data(), request.size(), "127.0.0.1", port);
        return Receive(waitMs);
    }

    // Answers per second with `outstanding` requests in flight for `ms` milliseconds.
    double Rate(std::uint16_t port, int outstanding, int ms, long& lost) {
        std::vector<std::vector<std::uint8_t>> requests;
        for (int i = 0; i < outstanding; ++i)
            requests.push_back(GetRequest(i + 1));
        for (const auto& r : requests)
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
        long answered = 0;
        const auto start = SteadyClock::now();
        const auto end = start + std::chrono::milliseconds(ms);
        std::size_t next = 0;
        while (SteadyClock::now() < end) {
            if (!Receive(kLossWaitMs)) {
                // Refill the window: what is still in flight is counted as lost.
                ++lost;
                for (const auto& r : requests)
                    Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
                continue;
            }
            ++answered;
            const auto& r = requests[next++ % requests.size()];
            Socket::SendTo(socket_, r.data(), r.size(), "127.0.0.1", port);
        }
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        // Drain what is still in flight, so that the next run starts empty.
        while (Receive(50)) {
        }
        return static_cast<double>(answered) / seconds;
    }

private:
    bool Receive(int waitMs) {
        Socket::PollItem item{socket_, Socket::kReadable, 0};
        if (Socket::Poll(&item, 1, waitMs) <= 0) return false;
        std::string from;
        std::uint16_t fromPort = 0;
        return Socket::RecvFrom(socket_, buffer_, sizeof buffer_, from, fromPort) > 0;
    }

    Socket::Handle socket_;
    std::uint8_t buffer_[2048] = {};
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int runMs = argc > 2 ? std::max(100, std::atoi(argv[2])) : kDefaultRunMs;
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvo-snmpd-bench-" + std::to_string(::getpid()));
    snmpbench::Agent agent;
    Snmpd snmpd(dir);
    Manager manager;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kStartWaitMs);
    while (!manager.Ask(snmpd.Port(), 100)) {
        if (!snmpd.Started() || SteadyClock::now() > deadline) {
            std::fprintf(stderr, "snmpd does not answer on port %u\n", snmpd.Port());
            return 1;
        }
    }
    if (!manager.Ask(agent.Port(), kStartWaitMs)) {
        std::fprintf(stderr, "the agent does not answer\n");
        return 1;
    }
    const struct {
        const char* name;
        std::uint16_t port;
    } targets[] = {{"agent", agent.Port()}, {"snmpd", snmpd.Port()}};
    std::map<std::pair<std::string, int>, std::vector<double>> rates;
    std::map<std::pair<std::string, int>, long> lost;
    for (int round = 0; round < rounds; ++round) {
        for (int outstanding : kOutstanding) {
            for (const auto& t : targets)
                rates[{t.name, outstanding}].push_back(
                    manager.Rate(t.port, outstanding, runMs, lost[{t.name, outstanding}]));
        }
    }
    std::printf("GET of one scalar, %d rounds of %d ms, medians (answers per second)\n", rounds,
                runMs);
    for (int outstanding : kOutstanding) {
        const double a = Median(rates[{"agent", outstanding}]);
        const double s = Median(rates[{"snmpd", outstanding}]);
        std::printf("outstanding %2d: agent %9.0f  snmpd %9.0f  agent/snmpd %.2f  (lost %ld/%ld)\n",
                    outstanding, a, s, s > 0 ? a / s : 0.0, lost[{"agent", outstanding}],
                    lost[{"snmpd", outstanding}]);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
